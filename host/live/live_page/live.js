"use strict";
// The live panel page. The picture comes from GET /frame?after=N, which the
// host answers as soon as it has drawn a picture newer than frame N, so a new
// picture is fetched the moment it exists; when it follows frame N, only the
// rectangle that changed comes, and is painted in place. The variables and
// key events come from GET /state, polled. Everything it changes goes through
// the same JSON interface a script would use (README: "The live panel").

const canvas = document.getElementById("panel");
const context = canvas.getContext("2d");
const statusText = document.getElementById("status");
const lastClick = document.getElementById("last-click");
const recordingText = document.getElementById("recording");
const snapshotButton = document.getElementById("snapshot");

// Slider ranges: the span the gauges' records give (needle calibration, icon
// states), else this; a value typed beyond a slider's ends widens it.
const DEFAULT_LOW = -1000;
const DEFAULT_HIGH = 1000;
const STATE_POLL_MS = 100;

let frameNumber = 0;
// Each click: when it was sent, when its reply came and the frame that shows
// it (from the reply), and when that frame was drawn into the canvas, in
// performance.now() terms. The frame often comes before the reply that names
// it: when the latest frames were drawn is kept.
const clicks = [];
window.liveClicks = clicks;
const drawnAt = new Map();  // frame number -> when it was drawn
const KEPT_DRAWN = 64;

// When the canvas first showed frame `number` or a later one.
function firstDrawn(number) {
  let at;
  for (const [n, t] of drawnAt) if (n >= number && (at === undefined || t < at)) at = t;
  return at;
}

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// Once the host says the panel has stopped (a gauge callback failed or never
// returned), the page says why and asks nothing more.
let stoppedBecause = null;

function setStatus(text, stopped) {
  if (stoppedBecause !== null) return;
  statusText.textContent = text;
  statusText.classList.toggle("stopped", !!stopped);
}

function panelStopped(why) {
  setStatus(`The panel has stopped: ${why}`, true);
  stoppedBecause = why;
}

async function api(method, path, body) {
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

function clickShown(click, now) {
  click.shown = now;
  lastClick.textContent = `Click at ${click.x},${click.y}: ${click.reply.gauge ?? "no gauge"}, ` +
    `drawn ${(click.shown - click.sent).toFixed(1)} ms after it was sent (frame ${click.frame}).`;
}

async function followFrames() {
  while (stoppedBecause === null) {
    try {
      const response = await fetch(`/frame?after=${frameNumber}`, { cache: "no-store" });
      if (!response.ok) {
        const reply = await response.json().catch(() => ({}));
        if (reply.stopped !== undefined) panelStopped(reply.stopped);
        throw new Error(`${response.status}`);
      }
      const number = Number(response.headers.get("X-Frame"));
      const width = Number(response.headers.get("X-Width"));
      const height = Number(response.headers.get("X-Height"));
      const rect = response.headers.get("X-Rect");
      const pixels = new Uint8ClampedArray(await response.arrayBuffer());
      if (number === frameNumber) continue;  // the wait ran out; ask again
      if (rect !== null) {
        // What changed since the frame this page holds, and where.
        const [x, y, w, h] = rect.split(",").map(Number);
        if (number !== frameNumber + 1 || canvas.width !== width || canvas.height !== height) {
          frameNumber = 0;  // not over this picture: ask for the whole
          continue;
        }
        context.putImageData(new ImageData(pixels, w, h), x, y);
      } else {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
          canvas.style.width = `${width}px`;
          canvas.style.height = `${height}px`;
        }
        context.putImageData(new ImageData(pixels, width, height), 0, 0);
      }
      frameNumber = number;
      canvas.dataset.frame = String(number);
      canvas.dataset.rect = rect ?? "";  // how the latest frame came: its rectangle, or "" for the whole
      const now = performance.now();
      drawnAt.set(number, now);
      if (drawnAt.size > KEPT_DRAWN) drawnAt.delete(drawnAt.keys().next().value);
      for (const c of clicks) if (c.shown === undefined && c.frame !== undefined && c.frame <= number) clickShown(c, now);
    } catch (e) {
      setStatus(`no picture (${e.message}); the panel host may have stopped`, true);
      frameNumber = 0;  // a host started again numbers its frames afresh
      await sleep(1000);
    }
  }
}

canvas.addEventListener("click", async (event) => {
  const x = Math.min(canvas.width - 1, Math.max(0, Math.floor(event.offsetX)));
  const y = Math.min(canvas.height - 1, Math.max(0, Math.floor(event.offsetY)));
  const click = { x, y, sent: performance.now() };
  clicks.push(click);
  try {
    click.reply = await api("POST", "/click", { x, y });
    click.replied = performance.now();
    click.frame = click.reply.frame;
    // The frame may have come before the reply did.
    if (click.frame <= frameNumber) clickShown(click, firstDrawn(click.frame) ?? performance.now());
  } catch (e) {
    lastClick.textContent = `Click at ${x},${y} refused: ${e.message}`;
  }
});

// Sends the newest value of one control, one request at a time.
function sender(send) {
  let pending = null, busy = false;
  return async function (value) {
    pending = value;
    if (busy) return;
    busy = true;
    while (pending !== null) {
      const v = pending;
      pending = null;
      try { await send(v); } catch (e) { setStatus(e.message, true); }
    }
    busy = false;
  };
}

function editing(element) { return document.activeElement === element || element.dataset.dragging === "1"; }

function rangeOf(v) {
  return v.low !== undefined && v.high !== undefined && v.low < v.high ? [v.low, v.high] : [DEFAULT_LOW, DEFAULT_HIGH];
}

function widenTo(slider, value) {
  if (value < Number(slider.min)) slider.min = String(value);
  if (value > Number(slider.max)) slider.max = String(value);
}

function variableRow(v) {
  const row = document.createElement("tr");
  row.dataset.id = String(v.id);
  const [low, high] = rangeOf(v);
  row.innerHTML = `<th>${v.id}</th><td><input type="range" class="slider" step="any"></td>` +
    `<td><input type="number" class="value" step="any"></td>`;
  const slider = row.querySelector(".slider");
  const field = row.querySelector(".value");
  slider.min = String(low);
  slider.max = String(high);
  slider.title = `${low} to ${high}`;
  const send = sender((value) => api("POST", "/variable", { id: v.id, value }));
  slider.addEventListener("pointerdown", () => { slider.dataset.dragging = "1"; });
  for (const end of ["pointerup", "pointercancel", "change"])
    slider.addEventListener(end, () => { slider.dataset.dragging = "0"; });
  slider.addEventListener("input", () => {
    field.value = slider.value;
    send(Number(slider.value));
  });
  field.addEventListener("change", () => {
    const value = Number(field.value);
    if (field.value === "" || !Number.isFinite(value)) return;
    widenTo(slider, value);
    slider.value = String(value);
    send(value);
  });
  return row;
}

function namedRow(n) {
  const row = document.createElement("tr");
  row.dataset.name = n.name;
  const name = document.createElement("th");
  name.textContent = n.name;
  const cell = document.createElement("td");
  const field = document.createElement("input");
  field.type = "number";
  field.className = "value";
  field.step = "1";
  field.addEventListener("change", async () => {
    try {
      await api("POST", "/named", { name: n.name, value: Number(field.value) });
      field.classList.remove("error");
    } catch (e) {
      field.classList.add("error");
      setStatus(e.message, true);
    }
  });
  cell.append(field);
  row.append(name, cell);
  return row;
}

// Rows keyed by `key`, made again only when the set of keys changes.
function syncRows(tbody, items, key, make) {
  const keys = items.map(key).join("\n");
  if (tbody.dataset.keys !== keys) {
    tbody.replaceChildren(...items.map(make));
    tbody.dataset.keys = keys;
  }
  return [...tbody.rows];
}

function hex(n) { return "0x" + n.toString(16).toUpperCase(); }

function showState(state) {
  const title = state.window.title || `Window${String(state.window.number).padStart(2, "0")}`;
  document.getElementById("title").textContent = title;
  document.title = `${title}: panel`;
  setStatus(`${state.rate} updates a second, update ${state.updates}, frame ${state.frame}`);
  showRecording(state.recording);

  const varRows = syncRows(document.querySelector("#variables tbody"), state.variables, (v) => v.id, variableRow);
  state.variables.forEach((v, i) => {
    const slider = varRows[i].querySelector(".slider");
    const field = varRows[i].querySelector(".value");
    if (editing(slider) || editing(field)) return;
    const shown = v.value === null ? "" : String(v.value);
    if (field.value !== shown) field.value = shown;
    if (v.value !== null) {
      widenTo(slider, v.value);
      slider.value = shown;
    }
  });

  const namedRows = syncRows(document.querySelector("#named tbody"), state.named, (n) => n.name, namedRow);
  state.named.forEach((n, i) => {
    const field = namedRows[i].querySelector(".value");
    field.disabled = !n.readable;
    if (editing(field)) return;
    const shown = n.readable ? String(n.value) : "";
    if (field.value !== shown) field.value = shown;
    field.placeholder = n.readable ? "" : "unreadable";
  });

  const keyRows = syncRows(document.querySelector("#key-events tbody"), state.key_events,
    (k) => `${k.event} ${k.parameter}`, (k) => {
      const row = document.createElement("tr");
      row.dataset.event = String(k.event);
      row.dataset.parameter = String(k.parameter);
      row.innerHTML = `<td class="number">${hex(k.event)} (${k.event})</td><td class="number">${k.parameter}</td>` +
        `<td class="number count"></td>`;
      return row;
    });
  state.key_events.forEach((k, i) => {
    const count = keyRows[i].querySelector(".count");
    if (count.textContent !== String(k.count)) count.textContent = String(k.count);
  });
}

// --record: what the page does goes into the file; a snapshot adds the
// picture and the state as expectations.
function showRecording(recording) {
  recordingText.hidden = !recording;
  snapshotButton.disabled = !recording;
  if (!recording) {
    snapshotButton.title = "Start the host with --record FILE to take snapshots";
    return;
  }
  const n = recording.snapshots;
  const text = `recording into ${recording.file}: ${n} snapshot${n === 1 ? "" : "s"}`;
  if (recordingText.textContent !== text) recordingText.textContent = text;
  recordingText.dataset.snapshots = String(n);
}

snapshotButton.addEventListener("click", async () => {
  try {
    await api("POST", "/snapshot", {});
    showState(await api("GET", "/state"));
  } catch (e) {
    setStatus(`no snapshot: ${e.message}`, true);
  }
});

async function followState() {
  while (stoppedBecause === null) {
    try {
      showState(await api("GET", "/state"));
    } catch (e) {
      setStatus(`no state (${e.message}); the panel host may have stopped`, true);
      await sleep(1000);
    }
    await sleep(STATE_POLL_MS);
  }
}

followFrames();
followState();
