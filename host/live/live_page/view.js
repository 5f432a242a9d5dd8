// The picture's zoom. The canvas holds the window's pixels as the host drew
// them; its size on the page shows them at the zoom chosen: 100% is one
// panel pixel to one screen pixel, 200% two, drawn nearest-neighbour; fit is
// the largest size up to 100% that shows the whole picture in the window.
// A point on the canvas maps back to the panel pixel under it at any zoom.

const canvas = document.getElementById("panel");
const stage = document.getElementById("stage");
const viewport = document.getElementById("viewport");
const zoomChoice = document.getElementById("zoom");
const pane = viewport.parentElement;

const SMALLEST_FIT = 0.1;
const BELOW_PICTURE = 48;  // room for the line under the picture, in CSS pixels

let cssPerPixel = 1;
const onLayout = [];

// CSS pixels per panel pixel.
export function scale() { return cssPerPixel; }

// Called with every new size of the picture on the page.
export function whenLaidOut(f) { onLayout.push(f); }

function fit(width, height, screen) {
  const across = pane.clientWidth * screen / width;
  const down = (window.innerHeight - viewport.getBoundingClientRect().top - window.scrollY - BELOW_PICTURE) *
    screen / height;
  return Math.max(SMALLEST_FIT, Math.min(1, across, down));
}

export function layOut() {
  const width = canvas.width, height = canvas.height;
  const screen = window.devicePixelRatio || 1;  // screen pixels a CSS pixel
  const zoom = zoomChoice.value === "fit" ? fit(width, height, screen) : Number(zoomChoice.value);
  cssPerPixel = zoom / screen;
  const cssWidth = `${width * cssPerPixel}px`, cssHeight = `${height * cssPerPixel}px`;
  if (canvas.style.width !== cssWidth || canvas.style.height !== cssHeight) {
    canvas.style.width = stage.style.width = cssWidth;
    canvas.style.height = stage.style.height = cssHeight;
  }
  canvas.classList.toggle("enlarged", zoom > 1);
  canvas.dataset.zoom = String(zoom);
  for (const f of onLayout) f(cssPerPixel);
}

// The panel pixel under a pointer event on the canvas, by the size the
// picture was laid out at (which may round the size asked for).
export function panelPixel(event) {
  const r = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - r.left) * canvas.width / r.width);
  const y = Math.floor((event.clientY - r.top) * canvas.height / r.height);
  return [Math.min(canvas.width - 1, Math.max(0, x)), Math.min(canvas.height - 1, Math.max(0, y))];
}

zoomChoice.addEventListener("change", layOut);
new ResizeObserver(() => { if (zoomChoice.value === "fit") layOut(); }).observe(pane);
window.addEventListener("resize", () => { if (zoomChoice.value === "fit") layOut(); });
