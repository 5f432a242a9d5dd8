/*
 * Builds the scenario report as one HTML string, with its style and script inside it and only the
 * pictures left as links. html_report counts the results for the title and header, then writes a
 * section per scenario: its lines first, then a comparison for each failure that has pictures. The
 * class names written here are the ones STYLE and SCRIPT select by, so a name changed in one place
 * has to change in all of them.
 */
#include "script/html_report.h"

#include <stdio.h>

#include "base/wine_path.h"

namespace panelhost {

namespace {

// The page's look: the results as a list, the pictures at a size that shows
// a gauge's pixels (no smoothing), the two colours of the difference named.
constexpr const char* STYLE = R"css(
body { font: 14px/1.4 system-ui, sans-serif; margin: 0; color: #1d1d1f; background: #f4f4f6; }
header { padding: 16px 24px; background: #fff; border-bottom: 1px solid #ddd; position: sticky; top: 0; }
h1 { font-size: 18px; margin: 0 0 4px; }
.summary .passed { color: #16794a; } .summary .failed { color: #b3261e; }
main { padding: 16px 24px; }
section.file { background: #fff; border: 1px solid #ddd; border-left: 4px solid #16794a; border-radius: 4px;
  margin: 0 0 10px; padding: 8px 12px; }
section.file.failed { border-left-color: #b3261e; }
body.failed-only section.file.passed { display: none; }
h2 { font-size: 14px; margin: 0; display: flex; gap: 12px; align-items: baseline; }
h2 .result { text-transform: uppercase; font-size: 11px; letter-spacing: .05em; }
.passed .result { color: #16794a; } .failed .result { color: #b3261e; }
h2 .time { color: #666; font-weight: normal; margin-left: auto; }
ul.lines { margin: 6px 0 0; padding-left: 18px; font-family: ui-monospace, monospace; font-size: 12px; }
li.error { color: #b3261e; } li.said { color: #8a5a00; }
figure.picture { margin: 10px 0 4px; }
figcaption { font-family: ui-monospace, monospace; font-size: 12px; margin-bottom: 6px; }
.side { display: flex; gap: 16px; flex-wrap: wrap; align-items: flex-start; }
.side figure { margin: 0; }
.side figcaption, .compare .showing { font-size: 12px; color: #555; font-family: inherit; }
img { image-rendering: pixelated; display: block; background: repeating-conic-gradient(#ddd 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
.compare { margin-top: 10px; }
.compare .controls { display: flex; gap: 12px; align-items: center; margin-bottom: 6px; }
.stage { position: relative; display: inline-block; border: 1px solid #ccc; }
.stage .over { position: absolute; top: 0; left: 0; height: 100%; overflow: hidden; border-right: 2px solid #b3261e; }
.legend .lighter { color: #f00; } .legend .darker { color: #00f; }
)css";

// The views of each picture: every image at one zoom, from its own width,
// so that a gauge of 64 pixels shows as large as a panel window; the flip
// button shows the actual picture whole, then the expected one; the slider
// shows the actual picture from the left up to where it stands, the
// expected one beyond.
constexpr const char* SCRIPT = R"js(
'use strict';
for (const figure of document.querySelectorAll('figure.picture')) {
  const stage = figure.querySelector('.stage'), over = stage.querySelector('.over');
  const slide = figure.querySelector('input.slide'), flip = figure.querySelector('button.flip');
  const showing = figure.querySelector('.showing');
  const show = (percent) => {
    over.style.width = percent + '%';
    slide.value = percent;
    stage.dataset.showing = percent <= 0 ? 'expected' : percent >= 100 ? 'actual' : 'both';
    showing.textContent = percent <= 0 ? 'showing: expected' : percent >= 100 ? 'showing: actual'
        : 'showing: actual to ' + percent + '%, expected beyond';
  };
  slide.addEventListener('input', () => show(Number(slide.value)));
  flip.addEventListener('click', () => show(stage.dataset.showing === 'actual' ? 0 : 100));
  const images = [...figure.querySelectorAll('img')];
  const fit = () => {
    const width = Math.max(...images.map((i) => i.naturalWidth));
    const zoom = Math.max(1, Math.min(8, Math.floor(300 / Math.max(width, 1))));
    for (const i of images) i.style.width = i.naturalWidth * zoom + 'px';
    const under = stage.querySelector('img.under'), top = over.querySelector('img');
    stage.style.width = Math.max(under.naturalWidth, top.naturalWidth) * zoom + 'px';
    stage.style.height = Math.max(under.naturalHeight, top.naturalHeight) * zoom + 'px';
  };
  Promise.all(images.map((i) => i.decode().catch(() => {}))).then(fit);
  show(50);
}
const only = document.getElementById('failed-only');
only.addEventListener('change', () => document.body.classList.toggle('failed-only', only.checked));
)js";

// A path under the output folder as a URL relative to the page: its parts
// in '/', every byte but the unreserved ones in %XX.
std::string page_link(const std::string& path, const std::string& folder) {
    // A path that already starts with the folder is cut textually; others are worked out from the
    // two full paths. With folder "out", "out/a b.png" becomes "a%20b.png".
    std::string rel = path;
    // The size test keeps rel[folder.size()] on a real character, and the separator test stops
    // "out2/x.png" from being taken as lying in "out".
    if (rel.size() > folder.size() && rel.compare(0, folder.size(), folder) == 0 &&
        (rel[folder.size()] == '/' || rel[folder.size()] == '\\'))
        rel.erase(0, folder.size() + 1);
    else
        rel = relative_path(full_path(folder), full_path(path));
    std::string link;
    for (const char ch : rel) {
        // Bytes above 0x7F can be negative as plain char; passed to %02X they would widen to eight
        // digits and be cut to "%FF". As unsigned char, 0xC3 gives "%C3".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // The slash stays as it is because it separates the parts of the URL; escaped, it would
        // become part of a name.
        if (unreserved || c == '/') {
            link += ch;
        } else if (c == '\\') {
            // A browser is given '/' for a Windows separator, so the link works whichever way the
            // path was written.
            link += '/';
        } else {
            // Room for '%', two hex digits and the terminating null.
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            link += escaped;
        }
    }
    return link;
}

std::string seconds(double s) {
    char text[32];
    // Rounded to hundredths, so 1.234 gives "1.23 s"; snprintf cuts an overlong number rather than
    // running past the buffer.
    snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

std::string picture_html(const Failure& f, const std::string& folder) {
    const PictureFiles& p = f.picture;
    // `what` serves as both class and alt text. The link needs no markup escaping, since page_link
    // lets through only letters, digits, a few plain marks, '/' and %XX.
    auto image = [&](const std::string& file, const char* what) {
        return "<img class=\"" + std::string(what) + "\" src=\"" + page_link(file, folder) + "\" alt=\"" + what +
               "\">";
    };
    // The caption goes in as markup, not text, because the difference caption carries its own
    // spans. Text from a scenario has to pass through markup_text before it is given here.
    auto panel = [&](const std::string& file, const char* what, const std::string& caption) {
        return "<figure>" + image(file, what) + "<figcaption>" + caption + "</figcaption></figure>";
    };
    std::string h = "<figure class=\"picture\"><figcaption>" + markup_text(f.where) + ": " +
                    markup_text(p.subject) + "</figcaption><div class=\"side\">";
    h += panel(p.expected, "expected", "expected");
    h += panel(p.actual, "actual", "actual");
    // An empty diff path means that no difference picture was made; the figure then says so in
    // words, and the row keeps its three places.
    if (!p.diff.empty())
        h += panel(p.diff, "diff",
                   "difference: <span class=\"legend\"><span class=\"lighter\">red</span> lighter, "
                   "<span class=\"darker\">blue</span> darker than expected</span>");
    else
        h += "<figure><figcaption>no difference picture: the two differ in size</figcaption></figure>";
    // The slider's 0 to 100 is the percentage the script sets as the width of the .over box, and
    // 50 matches its first show(50). The expected picture lies underneath, and the box holding the
    // actual one clips it from the right. The box and its image share the class "over"; the
    // script's querySelector takes the box because it comes first in the document.
    h += "</div><div class=\"compare\"><div class=\"controls\"><button type=\"button\" class=\"flip\">Flip</button>"
         "<label>Slide <input type=\"range\" class=\"slide\" min=\"0\" max=\"100\" value=\"50\"></label>"
         "<span class=\"showing\"></span></div><div class=\"stage\">" +
         image(p.expected, "under") + "<div class=\"over\">" + image(p.actual, "over") + "</div></div></div></figure>";
    return h;
}

}  // namespace

std::string html_report(const std::vector<ScenarioResult>& results, const std::string& folder) {
    size_t passed = 0;
    double total = 0;
    for (const ScenarioResult& r : results) {
        // passed() adds 1 or 0. Failed is taken as the remainder, so the two counts add up to the
        // number of results.
        passed += r.passed();
        total += r.seconds;
    }
    const std::string counts = std::to_string(passed) + " passed, " + std::to_string(results.size() - passed) +
                               " failed";
    // STYLE and SCRIPT go in raw, being constants of this program; escaping them would break the
    // CSS and the script. The counts appear twice because a title cannot hold the coloured spans
    // used in the header.
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>panelhost "
                    "scenarios: " + counts + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n<header>"
                    "<h1>panelhost scenarios</h1><p class=\"summary\"><span class=\"passed\">" +
                    std::to_string(passed) + " passed</span>, <span class=\"failed\">" +
                    std::to_string(results.size() - passed) + " failed</span>, " + seconds(total) +
                    " of runs</p><label><input type=\"checkbox\" id=\"failed-only\"> failed only</label></header>\n"
                    "<main>\n";
    for (const ScenarioResult& r : results) {
        // The class is only ever "passed" or "failed", which the border colours and the "failed
        // only" filter rely on. The visible label differs in one case: it reads "error" when
        // `stopped` tests false, which means the run ended on an error and its text is in
        // stopped.error.
        const char* result = r.passed() ? "passed" : "failed";
        h += "<section class=\"file " + std::string(result) + "\"><h2><span class=\"result\">" +
             (r.stopped ? result : "error") + "</span><span class=\"name\">" + markup_text(r.file) +
             "</span><span class=\"time\">" + seconds(r.seconds) + "</span></h2>";
        // A scenario with nothing to say gets no list, so a clean pass stays a single heading
        // line.
        if (!r.said.empty() || !r.failures.empty() || !r.stopped) {
            h += "<ul class=\"lines\">";
            for (const std::string& line : r.said) h += "<li class=\"said\">" + markup_text(line) + "</li>";
            for (const Failure& f : r.failures) h += "<li class=\"failure\">" + markup_text(f.line()) + "</li>";
            if (!r.stopped) h += "<li class=\"error\">error: " + markup_text(r.stopped.error) + "</li>";
            h += "</ul>";
        }
        // Pictures follow the whole list of lines, and a failure without an actual picture has
        // only its line above.
        for (const Failure& f : r.failures)
            if (!f.picture.actual.empty()) h += picture_html(f, folder);
        h += "</section>\n";
    }
    // The script comes last because it looks up the figures and the checkbox as soon as it runs;
    // placed in the head, it would find neither.
    return h + "</main>\n<script>" + SCRIPT + "</script>\n</body>\n</html>\n";
}

}  // namespace panelhost
