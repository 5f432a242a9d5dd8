// The live panel page. The picture comes from GET /frame?after=N, which the
// host answers as soon as it has drawn a picture newer than frame N, so a new
// picture is fetched the moment it exists; when it follows frame N, only the
// rectangles that changed come, and are painted in place. The variables and
// key events come from GET /state, polled. Everything it changes goes
// through the same JSON interface a script would use (README: "The live
// panel").

import { api, hex, panelStopped, setStatus, sleep, stopped } from "/api.js";
import { sample } from "/charts.js";
import "/inspector.js";
import { layOut, panelPixel } from "/view.js";

const canvas = document.getElementById("panel");
const context = canvas.getContext("2d");
const lastClick = document.getElementById("last-click");
const recordingText = document.getElementById("recording");
const snapshotButton = document.getElementById("snapshot");
const pauseButton = document.getElementById("pause");
const stepButton = document.getElementById("step");
const resumeButton = document.getElementById("resume");

const STATE_POLL_MS = 100;

let frameNumber = 0;
// Each click: when it was sent, its reply and when that came, and when the
// frame that shows it was first drawn into the canvas, in performance.now()
// terms. The frame often comes before the reply that names it: when the
// latest frames were drawn is kept.
const clicks = [];
const KEPT_CLICKS = 100;
window.liveClicks = clicks;
const drawnAt = new Map();  // frame number -> when it was drawn
const KEPT_DRAWN = 64;
window.liveFrames = { drawn: 0 };  // frames painted since the page loaded

// When the canvas first showed frame `number` or a later one.
function firstDrawn(number) {
  let at;
  for (const [n, t] of drawnAt) if (n >= number && (at === undefined || t < at)) at = t;
  return at;
}

function clickShown(click, now) {
  click.shown = now;
  lastClick.textContent = `Click at ${click.x},${click.y}: ${click.reply.gauge ?? "no gauge"}, ` +
    `drawn ${(click.shown - click.sent).toFixed(1)} ms after it was sent (frame ${click.frame}).`;
}

// "X,Y,W,H;X,Y,W,H": the rectangles of a frame that come alone.
function rectangles(header) {
  return header.split(";").map((r) => r.split(",").map(Number));
}

async function followFrames() {
  while (!stopped()) {
    try {
      // rects=many: the frame's changed rectangles, each apart, not the one box holding them all.
      const response = await fetch(`/frame?after=${frameNumber}&rects=many`, { cache: "no-store" });
      if (!response.ok) {
        const reply = await response.json().catch(() => ({}));
        if (reply.stopped !== undefined) panelStopped(reply.stopped);
        throw new Error(`${response.status}`);
      }
      const number = Number(response.headers.get("X-Frame"));
      const width = Number(response.headers.get("X-Width"));
      const height = Number(response.headers.get("X-Height"));
      const rects = response.headers.get("X-Rects");
      const pixels = new Uint8ClampedArray(await response.arrayBuffer());
      if (number === frameNumber) continue;  // the wait ran out; ask again
      if (rects !== null) {
        // What changed since the frame this page holds, and where.
        if (number !== frameNumber + 1 || canvas.width !== width || canvas.height !== height) {
          frameNumber = 0;  // not over this picture: ask for the whole
          continue;
        }
        let at = 0;
        for (const [x, y, w, h] of rectangles(rects)) {
          context.putImageData(new ImageData(pixels.subarray(at, at + w * h * 4), w, h), x, y);
          at += w * h * 4;
        }
      } else {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
          layOut();
        }
        context.putImageData(new ImageData(pixels, width, height), 0, 0);
      }
      frameNumber = number;
      canvas.dataset.frame = String(number);
      canvas.dataset.rect = rects ?? "";  // how the latest frame came: its rectangles, or "" for the whole
      ++window.liveFrames.drawn;
      const now = performance.now();
      drawnAt.set(number, now);
      if (drawnAt.size > KEPT_DRAWN) drawnAt.delete(drawnAt.keys().next().value);
      for (const c of clicks) if (c.shown === undefined && c.frame !== undefined && c.frame <= number) clickShown(c, now);
    } catch (e) {
      setStatus(`no picture (${e.message}); the panel host may have stopped`, "stopped");
      frameNumber = 0;  // a host started again numbers its frames afresh
      await sleep(1000);
    }
  }
}

canvas.addEventListener("click", async (event) => {
  const [x, y] = panelPixel(event);
  const click = { x, y, sent: performance.now() };
  clicks.push(click);
  if (clicks.length > KEPT_CLICKS) clicks.shift();
  try {
    click.reply = await api("POST", "/click", { x, y });
    click.replied = performance.now();
    if (!click.reply.changed) {
      // Nothing to wait for: the frame it names was drawn before the click.
      lastClick.textContent = `Click at ${x},${y}: ${click.reply.gauge ?? "no gauge"}, the picture did not change ` +
        `(answered ${(click.replied - click.sent).toFixed(1)} ms after it was sent).`;
      return;
    }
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
      try { await send(v); } catch (e) { setStatus(e.message, "stopped"); }
    }
    busy = false;
  };
}

function editing(element) { return document.activeElement === element || element.dataset.dragging === "1"; }

// Slider ranges: the declared range, else the span the gauges' records give
// (needle calibration, icon states), else this; a value typed beyond a
// slider's ends widens it.
const DEFAULT_LOW = -1000;
const DEFAULT_HIGH = 1000;
const SLIDER_STEPS = 1000;  // at least this many steps from end to end

function rangeOf(v) {
  return v.low !== undefined && v.high !== undefined && v.low < v.high ? [v.low, v.high] : [DEFAULT_LOW, DEFAULT_HIGH];
}

// An icon's states step by one; anything else by the largest 1, 2 or 5 times
// a power of ten that keeps SLIDER_STEPS steps.
function stepOf(v, low, high) {
  if (v.states) return 1;
  const least = (high - low) / SLIDER_STEPS;
  const power = 10 ** Math.floor(Math.log10(least));
  return [5, 2, 1].map((m) => m * power).find((s) => s <= least) ?? power;
}

function widenTo(slider, value) {
  if (value < Number(slider.min)) slider.min = String(value);
  if (value > Number(slider.max)) slider.max = String(value);
}

// The slider's value as a number on its step, without the binary fraction
// that stepping leaves (0.1 + 0.2): what a person would write.
function onStep(value, step) {
  const digits = Math.max(0, -Math.floor(Math.log10(step)));
  return Number((Math.round(value / step) * step).toFixed(digits));
}

function variableRow(v) {
  const row = document.createElement("tr");
  row.dataset.id = String(v.id);
  row.innerHTML = `<th><span class="id"></span><span class="label"></span></th>` +
    `<td><input type="range" class="slider"></td><td><input type="number" class="value" step="any"></td>`;
  row.querySelector(".id").textContent = String(v.id);
  row.querySelector(".label").textContent = v.label ?? "";
  const slider = row.querySelector(".slider");
  const field = row.querySelector(".value");
  const [low, high] = rangeOf(v);
  const step = stepOf(v, low, high);
  slider.min = String(low);
  slider.max = String(high);
  slider.step = String(step);
  slider.title = `${low} to ${high}, in steps of ${step}` + (v.label ? `: ${v.label}` : "");
  field.setAttribute("aria-label", `host variable ${v.id}` + (v.label ? `, ${v.label}` : ""));
  slider.setAttribute("aria-label", field.getAttribute("aria-label"));
  const send = sender((value) => api("POST", "/variable", { id: v.id, value }));
  slider.addEventListener("pointerdown", () => { slider.dataset.dragging = "1"; });
  for (const end of ["pointerup", "pointercancel", "change"])
    slider.addEventListener(end, () => { slider.dataset.dragging = "0"; });
  slider.addEventListener("input", () => {
    const value = onStep(Number(slider.value), step);
    field.value = String(value);
    send(value);
  });
  // A typed value goes as typed, and widens the slider when beyond its ends.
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
  field.setAttribute("aria-label", `named variable ${n.name}`);
  field.addEventListener("change", async () => {
    try {
      await api("POST", "/named", { name: n.name, value: Number(field.value) });
      field.classList.remove("error");
    } catch (e) {
      field.classList.add("error");
      setStatus(e.message, "stopped");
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

function showState(state) {
  const title = state.window.title || `Window${String(state.window.number).padStart(2, "0")}`;
  document.getElementById("title").textContent = title;
  document.title = `${title}: panel`;
  setStatus(`${state.paused ? "paused" : `${state.rate} updates a second`}, update ${state.updates}, ` +
    `frame ${state.frame}`, state.paused ? "paused" : "");
  pauseButton.disabled = state.paused;
  resumeButton.disabled = !state.paused;
  showRecording(state.recording);

  // The label and ranges make the rows too: a variable declared anew gets its slider anew.
  const varRows = syncRows(document.querySelector("#variables tbody"), state.variables,
    (v) => `${v.id} ${v.low} ${v.high} ${v.states} ${v.label ?? ""}`, variableRow);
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
  sample(state, performance.now() / 1000);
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
  const text = `recording into ${recording.file}: ${n} snapshot${n === 1 ? "" : "s"}` +
    (recording.full ? `; ${recording.full}: the panel takes no more actions` : "");
  if (recordingText.textContent !== text) recordingText.textContent = text;
  recordingText.dataset.snapshots = String(n);
}

// A button that posts to `path` and shows the state that follows.
function posts(button, path, what) {
  button.addEventListener("click", async () => {
    try {
      await api("POST", path, {});
      showState(await api("GET", "/state"));
    } catch (e) {
      setStatus(`no ${what}: ${e.message}`, "stopped");
    }
  });
}
posts(snapshotButton, "/snapshot", "snapshot");
posts(pauseButton, "/pause", "pause");
posts(stepButton, "/step", "step");
posts(resumeButton, "/resume", "resume");

async function followState() {
  while (!stopped()) {
    try {
      showState(await api("GET", "/state"));
    } catch (e) {
      setStatus(`no state (${e.message}); the panel host may have stopped`, "stopped");
      await sleep(1000);
    }
    await sleep(STATE_POLL_MS);
  }
}

layOut();
followFrames();
followState();
