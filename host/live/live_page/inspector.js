// The inspector: over the picture, each gauge's rectangle with its name and
// each click area of its mouse lists (GET /elements); under the pointer, the
// gauge, the element drawn there and the click area a click would reach,
// with the cursor it asks for (GET /elements?at=X,Y); beside it, each
// gauge's service calls of its last update and its last click (GET /calls),
// a list that can be held still to read. Closed, it asks the host nothing.

import { api, hex, sleep, stopped } from "/api.js";
import { panelPixel, scale, whenLaidOut } from "/view.js";

const toggle = document.getElementById("inspect");
const canvas = document.getElementById("panel");
const overlay = document.getElementById("overlay");
const hoverBox = document.getElementById("hover");
const callsPane = document.getElementById("calls-pane");
const callsList = document.getElementById("calls");
const holdButton = document.getElementById("calls-hold");

// Asked again only as often as a person reads them: each request costs the
// panel's loop a job. The boxes drawn move only with a kill and install.
const ELEMENTS_EVERY_MS = 5000;
const CALLS_EVERY_MS = 1000;  // well within the host's watch of the call log (3 s)

let open = false;
let elements = null;      // GET /elements
let pointed = null;       // GET /elements?at=X,Y of the point under the pointer
let wanted = null;        // the point to ask about next
let asking = false;
let held = false;
let generation = 0;       // of follow(): one runs while the inspector is open

function box(className, rect, s) {
  const div = document.createElement("div");
  div.className = className;
  div.style.left = `${rect.x * s}px`;
  div.style.top = `${rect.y * s}px`;
  div.style.width = `${rect.width * s}px`;
  div.style.height = `${rect.height * s}px`;
  return div;
}

function drawOverlay() {
  if (!open || !elements) return;
  const s = scale();
  const boxes = [];
  for (const g of elements.gauges) {
    const gauge = box("gauge-box", g, s);
    gauge.dataset.gauge = g.key;
    const name = document.createElement("span");
    name.textContent = `${g.key} ${g.name}`;
    gauge.append(name);
    boxes.push(gauge);
    for (const a of g.click_areas) {
      const area = box("click-area", a.window_box, s);
      area.dataset.gauge = g.key;
      area.dataset.record = String(a.record);
      area.title = `click area ${a.record}`;
      boxes.push(area);
    }
  }
  const element = pointed?.element?.window_bounds;
  if (element) boxes.push(box("element-box", element, s));
  overlay.replaceChildren(...boxes);
}

function rectText(r) { return r ? `${r.x},${r.y} ${r.width}\u00d7${r.height}` : "nothing shown"; }

function line(text, data) {
  const p = document.createElement("p");
  p.textContent = text;
  Object.assign(p.dataset, data);
  return p;
}

function showPointed(p) {
  pointed = p;
  const lines = [];
  if (!p.gauge) {
    lines.push(line(`${p.x},${p.y}: no gauge`, { what: "gauge" }));
  } else {
    lines.push(line(`${p.x},${p.y}: ${p.gauge} "${p.name}", its pixel ${p.gauge_x},${p.gauge_y}`,
      { what: "gauge", gauge: p.gauge }));
    const e = p.element;
    if (e) {
      const value = e.value === null ? "not yet read" : e.value;
      const variable = e.variable === null ? (e.kind === "static image" ? "no host variable" : `no host variable, value ${value}`) :
        `host variable ${e.variable} = ${value}`;
      lines.push(line(`${e.kind}, bitmap ${e.bitmap}: ${variable}; ${e.hidden ? "hidden" : "shown"}; ` +
        `bounds ${rectText(e.bounds)}`, { what: "element", kind: e.kind, bitmap: String(e.bitmap) }));
    } else {
      lines.push(line("no element drawn here", { what: "element" }));
    }
  }
  const a = p.click_area;
  if (a) {
    lines.push(line(`click area ${a.record} of ${a.gauge} (${rectText(a.box)}): cursor ${a.cursor}` +
      (a.css_cursor ? ` (${a.css_cursor})` : ""), { what: "click-area", gauge: a.gauge, cursor: String(a.cursor) }));
  } else if (p.gauge) {
    lines.push(line("no click area here", { what: "click-area" }));
  }
  if (p.error) lines.push(line(p.error, { what: "error" }));
  hoverBox.replaceChildren(...lines);
  canvas.style.cursor = a?.css_cursor ?? "";
  drawOverlay();
}

// The newest point asked about, one request at a time.
async function askAboutPoints() {
  if (asking) return;
  asking = true;
  try {
    while (wanted && open && !stopped()) {
      const [x, y] = wanted;
      wanted = null;
      try {
        showPointed(await api("GET", `/elements?at=${x},${y}`));
      } catch (e) {
        hoverBox.replaceChildren(line(`nothing known of ${x},${y}: ${e.message}`, { what: "error" }));
      }
    }
  } finally {
    asking = false;
  }
}

canvas.addEventListener("pointermove", (event) => {
  if (!open) return;
  const [x, y] = panelPixel(event);
  if (pointed && pointed.x === x && pointed.y === y && !wanted) return;
  wanted = [x, y];
  askAboutPoints();
});

function callText(c) {
  const args = c.args.map(hex).join(", ");
  return `${c.service}(${args})${c.name !== undefined ? ` "${c.name}"` : ""}`;
}

function callsOf(title, made) {
  const part = [];
  if (!made) return [line(`${title}: none yet`)];
  part.push(line(`${title}: ${made.calls.length} call${made.calls.length === 1 ? "" : "s"}`));
  if (made.calls.length) {
    const list = document.createElement("ol");
    for (const c of made.calls) {
      const item = document.createElement("li");
      item.textContent = callText(c);
      list.append(item);
    }
    part.push(list);
  }
  return part;
}

function showCalls(reply) {
  const parts = [];
  for (const g of reply.gauges) {
    const heading = document.createElement("h3");
    heading.textContent = `${g.key} ${g.name}`;
    const section = document.createElement("div");
    section.dataset.gauge = g.key;
    section.append(heading,
      ...callsOf(g.step ? `last update (update ${g.step.update})` : "last update", g.step),
      ...callsOf(g.click ? `last click (update ${g.click.update}, at ${g.click.x},${g.click.y})` : "last click",
        g.click));
    parts.push(section);
  }
  callsList.replaceChildren(...parts);
  callsList.dataset.updates = String(reply.updates);
}

async function follow(mine) {
  let elementsAt = -Infinity;  // at once, then every ELEMENTS_EVERY_MS
  while (open && mine === generation && !stopped()) {
    try {
      if (performance.now() - elementsAt >= ELEMENTS_EVERY_MS) {
        elementsAt = performance.now();
        elements = await api("GET", "/elements");
        drawOverlay();
      }
      if (!held) showCalls(await api("GET", "/calls"));
    } catch (e) {
      callsList.replaceChildren(line(`no calls: ${e.message}`));
    }
    await sleep(CALLS_EVERY_MS);
  }
}

holdButton.addEventListener("click", () => {
  held = !held;
  holdButton.textContent = held ? "Follow the list" : "Hold the list";
  callsList.dataset.held = held ? "1" : "0";
});

function setOpen(now) {
  const was = open;
  open = now;
  overlay.hidden = hoverBox.hidden = callsPane.hidden = !open;
  if (!open) {
    canvas.style.cursor = "";
    pointed = wanted = null;
    return;
  }
  if (!was) follow(++generation);
}

toggle.addEventListener("change", () => setOpen(toggle.checked));
whenLaidOut(drawOverlay);
setOpen(toggle.checked);
