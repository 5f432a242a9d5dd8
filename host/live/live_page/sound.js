// The gauges' sounds in the page: once the user switches them on (a click:
// browsers start sound only after one), every Play a gauge's DirectSound
// buffer accepted is fetched from GET /sound?after=N, polled every POLL_MS,
// its bytes from GET /sound/bytes (the bytes the gauge unlocked into the
// buffer, once for each contents), and played through Web Audio at its
// format's rate, frequency, volume and pan. window.liveSounds is the page's
// own record of each: what played, when, whether it was heard, and when the
// poll that brought it was sent; window.liveSoundPolls, when each of the last
// polls was sent.

import { sleep, stopped } from "/api.js";

const button = document.getElementById("sound");
const shown = document.getElementById("sound-state");
const POLL_MS = 25;
const KEPT = 200;

let context = null;
let on = false;
let after = 0;
const contents = new Map();  // contents index -> Promise of its bytes
const played = [];
window.liveSounds = played;
const polls = [];
window.liveSoundPolls = polls;

function say(kind, text) {
  shown.textContent = text;
  shown.dataset.state = kind;
}

button.addEventListener("click", () => (on ? switchOff() : switchOn()));

async function switchOn() {
  context ??= new AudioContext();
  // Without the user's click the browser keeps the context suspended.
  await Promise.race([context.resume().catch(() => {}), sleep(500)]);
  if (context.state !== "running") {
    say("blocked", "The browser blocked the sound; click Sound again to allow it");
    return;
  }
  try {
    after = (await (await fetch("/sound", { cache: "no-store" })).json()).next;
  } catch {
    say("error", "The sound cannot be followed");
    return;
  }
  on = true;
  button.textContent = "Sound: on";
  button.setAttribute("aria-pressed", "true");
  say("on", "Sound on");
  follow();
}

function switchOff() {
  on = false;
  button.textContent = "Sound: off";
  button.setAttribute("aria-pressed", "false");
  say("off", "Sound off");
}

async function follow() {
  while (on && !stopped()) {
    const asked = performance.now();
    polls.push(asked);
    if (polls.length > KEPT) polls.shift();
    try {
      const response = await fetch(`/sound?after=${after}`, { cache: "no-store" });
      if (!response.ok) throw new Error(String(response.status));
      const reply = await response.json();
      for (const p of reply.plays) play(p, asked);
      after = reply.next;
    } catch {
      say("error", "The sound cannot be followed");
    }
    await sleep(POLL_MS);
  }
}

function bytesOf(index) {
  if (!contents.has(index))
    contents.set(index, fetch(`/sound/bytes?contents=${index}`, { cache: "no-store" })
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(String(r.status))))));
  return contents.get(index);
}

// Hundredths of a decibel below full as a gain; the least is silence.
function gain(hundredths) { return hundredths <= -10000 ? 0 : Math.pow(10, Math.min(hundredths, 0) / 2000); }

async function play(p, asked) {
  const record = { serial: p.serial, buffer: p.buffer, name: p.name, gauge: p.gauge, bytes: p.bytes,
                   rate: p.rate, bits: p.bits, channels: p.channels, asked, at: performance.now(), heard: false };
  played.push(record);
  if (played.length > KEPT) played.shift();
  if (context.state !== "running") {
    say("blocked", "The browser blocked the sound; click Sound again to allow it");
    return;
  }
  if (!p.mixed || p.contents === null || !p.bytes) {
    record.why = "not a format the page plays";
    return;
  }
  try {
    const data = new Uint8Array(await bytesOf(p.contents));
    const width = p.bits / 8, block = width * p.channels;
    const frames = Math.floor(data.length / block);
    const audio = context.createBuffer(p.channels, frames, p.rate);
    const view = new DataView(data.buffer, data.byteOffset, data.length);
    for (let c = 0; c < p.channels; ++c) {
      const out = audio.getChannelData(c);
      for (let i = 0; i < frames; ++i) {
        const at = i * block + c * width;
        out[i] = width === 1 ? (data[at] - 128) / 128 : view.getInt16(at, true) / 32768;
      }
    }
    const source = context.createBufferSource();
    source.buffer = audio;
    source.playbackRate.value = p.frequency ? p.frequency / p.rate : 1;
    const volume = context.createGain();
    volume.gain.value = gain(p.volume);
    // A pan takes the other side down by as many hundredths of a decibel.
    const side = context.createStereoPanner();
    side.pan.value = p.pan >= 0 ? 1 - gain(-p.pan) : gain(p.pan) - 1;
    source.connect(volume).connect(side).connect(context.destination);
    source.start();
    record.at = performance.now();
    record.heard = true;
    say("playing", `Sound on: ${p.name || "buffer " + p.buffer} (${played.length})`);
  } catch (e) {
    record.why = String(e);
  }
}
