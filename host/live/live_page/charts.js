// Strip charts of the last 60 seconds: each host variable, each readable
// named variable and the rate of each key event, sampled from every GET
// /state the page makes anyway, so they ask the host nothing of their own.
// uPlot (built into the page) draws them as the samples arrive, while the
// charts are shown; hidden, the samples are only kept.

const toggle = document.getElementById("charts");
const pane = document.getElementById("charts-pane");
const list = document.getElementById("chart-list");

const SPAN_S = 60;
const HEIGHT = 90;
const COLOURS = ["#4fc3f7", "#ff8a65", "#aed581", "#ffd54f", "#ba68c8", "#4db6ac", "#f06292", "#90a4ae"];

const series = new Map();  // key -> {label, times, values, chart, div, colour}
window.liveCharts = series;  // what the charts hold, for a script to read
let open = false;

function seriesFor(key, label) {
  let s = series.get(key);
  if (!s) {
    s = { label, times: [], values: [], chart: null, div: null, colour: COLOURS[series.size % COLOURS.length] };
    series.set(key, s);
  }
  s.label = label;
  return s;
}

function add(s, t, v) {
  s.times.push(t);
  s.values.push(v);
  let old = 0;
  while (old < s.times.length && s.times[old] < t - SPAN_S) ++old;
  if (old) {
    s.times.splice(0, old);
    s.values.splice(0, old);
  }
}

// Each event's count at the last sample, for its rate.
const lastCounts = new Map();
let lastTime;

// One GET /state, at `now` (seconds on the page's clock).
export function sample(state, now) {
  for (const v of state.variables) {
    const label = v.label ? `${v.id}: ${v.label}` : `host variable ${v.id}`;
    add(seriesFor(`variable ${v.id}`, label), now, v.value);
  }
  for (const n of state.named)
    if (n.readable) add(seriesFor(`named ${n.name}`, n.name), now, n.value);
  const counts = new Map();
  for (const k of state.key_events) counts.set(k.event, (counts.get(k.event) ?? 0) + k.count);
  for (const [event, count] of counts) {
    const before = lastCounts.get(event);
    const rate = before === undefined || lastTime === undefined || now <= lastTime ? 0 : (count - before) / (now - lastTime);
    add(seriesFor(`key ${event}`, `key event 0x${event.toString(16).toUpperCase()} a second`), now, rate);
  }
  for (const [event, count] of counts) lastCounts.set(event, count);
  lastTime = now;
  if (open) draw(now);
}

function width() { return Math.max(160, list.clientWidth); }

function makeChart(key, s) {
  s.div = document.createElement("div");
  s.div.className = "chart";
  s.div.dataset.series = key;
  list.append(s.div);
  s.chart = new uPlot({
    width: width(),
    height: HEIGHT,
    legend: { show: true, live: false },
    cursor: { show: false },
    scales: { x: { time: false, range: [-SPAN_S, 0] } },
    axes: [
      { stroke: "#aab0bb", grid: { stroke: "#333842" }, ticks: { stroke: "#333842" }, size: 24 },
      { stroke: "#aab0bb", grid: { stroke: "#333842" }, ticks: { stroke: "#333842" }, size: 56 },
    ],
    series: [{ label: "s" }, { label: s.label, stroke: s.colour, width: 1.5, points: { show: false } }],
  }, [[], []], s.div);
}

function draw(now) {
  for (const [key, s] of series) {
    if (!s.chart) makeChart(key, s);
    s.chart.setData([s.times.map((t) => t - now), s.values]);
    s.div.dataset.points = String(s.times.length);
  }
}

function resize() {
  for (const s of series.values()) if (s.chart) s.chart.setSize({ width: width(), height: HEIGHT });
}

toggle.addEventListener("change", () => {
  open = toggle.checked;
  pane.hidden = !open;
  if (open) {
    resize();
    if (lastTime !== undefined) draw(lastTime);
  }
});
new ResizeObserver(() => { if (open) resize(); }).observe(list);
pane.hidden = !(open = toggle.checked);
