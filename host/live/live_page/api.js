// The page's requests to the host and its status line. Everything the page
// asks or changes goes through the JSON interface a script would use
// (README: "The JSON interface").

const statusText = document.getElementById("status");

// Once the host says the panel has stopped (a gauge callback failed or never
// returned), the page says why and asks nothing more.
let stoppedBecause = null;

export function stopped() { return stoppedBecause !== null; }

export function setStatus(text, kind) {
  if (stoppedBecause !== null) return;
  if (statusText.textContent !== text) statusText.textContent = text;
  statusText.classList.toggle("stopped", kind === "stopped");
  statusText.classList.toggle("paused", kind === "paused");
}

export function panelStopped(why) {
  setStatus(`The panel has stopped: ${why}`, "stopped");
  stoppedBecause = why;
}

export async function api(method, path, body) {
  const init = { method, cache: "no-store" };
  if (body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  const reply = await response.json();
  if (reply.stopped !== undefined) panelStopped(reply.stopped);
  if (!response.ok) throw new Error(`${response.status}: ${reply.error}`);
  return reply;
}

export function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

export function hex(n) { return "0x" + n.toString(16).toUpperCase(); }
