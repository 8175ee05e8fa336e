// The page: opens a packet, shows its areas and files in one list that
// draws only the rows in sight, and keeps the caller's tags. All reading
// and checking of the packet, and the tag file, are the reader's own code
// (the core); the page only shows what the core answers, always as text.
"use strict";

const kLinePx = 18;            // one list line; rows are whole lines
const kStorePrefix = "quivread:";

const $ = (id) => document.getElementById(id);
let core = null;               // the WebAssembly reader, once started
const state = {
  summary: null,               // the open packet: caller, bbs, tagFile, key, areas
  view: "areas",               // "areas", "files", "tags"
  back: "areas",               // where Esc goes from the tagged list
  area: 0,                     // the files view's area (0: every area)
  count: 0,
  offsets: new Float64Array(1),  // row i starts at line offsets[i]
  current: 0,
};

// --- talking to the core ---------------------------------------------------

function coreText(length) {
  const at = core._qr_text();
  return new TextDecoder().decode(core.HEAPU8.subarray(at, at + length));
}
function coreJson(length) { return JSON.parse(coreText(length)); }
function withCoreBytes(arrays, call) {
  const pointers = arrays.map((bytes) => {
    const at = core._malloc(Math.max(1, bytes.length));
    core.HEAPU8.set(bytes, at);
    return at;
  });
  try { return call(pointers); } finally { pointers.forEach((at) => core._free(at)); }
}
function withCoreString(text, call) {
  return withCoreBytes([new TextEncoder().encode(text + "\0")], ([at]) => call(at));
}

// --- messages and totals ---------------------------------------------------

function showMessage(text) { $("message").textContent = text; }

function tagsSummary() { return coreJson(core._qr_tags()); }

function durationText(seconds) {
  if (seconds < 60) return Math.ceil(seconds) + " s";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return minutes + " min " + Math.round(seconds % 60) + " s";
  return Math.floor(minutes / 60) + " h " + (minutes % 60) + " min";
}

function showTotals() {
  const tags = tagsSummary();
  const speed = Number($("speed").value);
  // Ten bits a byte on the line: start, eight data bits, stop.
  const seconds = tags.bytes * 10 / speed;
  $("totals").textContent = tags.count + (tags.count === 1 ? " file" : " files") + " tagged, " +
      tags.bytes.toLocaleString("en-US") + " bytes, about " + durationText(seconds) + " at " + speed + " bps";
}

// --- tags kept in the browser, keyed as the reader keys its state ----------

function storeKey() { return kStorePrefix + state.summary.key; }
function saveTags() {
  const length = core._qr_tag_file();
  try {
    if (length <= 0) {
      localStorage.removeItem(storeKey());
    } else {
      const at = core._qr_text();
      localStorage.setItem(storeKey(), Array.from(core.HEAPU8.subarray(at, at + length),
          (b) => b.toString(16).padStart(2, "0")).join(""));
    }
  } catch (error) {
    // Storage may be off for pages opened from disk; the tags still work.
  }
}
function loadTags() {
  let hex = null;
  try { hex = localStorage.getItem(storeKey()); } catch (error) { return; }
  if (!hex || !/^([0-9a-f]{2})*$/.test(hex)) return;
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(i * 2, 2), 16);
  withCoreBytes([bytes], ([at]) => core._qr_load_tags(at, bytes.length));
}

// --- the list --------------------------------------------------------------

function setRows(count, lineCountOf) {
  state.count = count;
  state.offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) state.offsets[i + 1] = state.offsets[i] + lineCountOf(i);
  state.current = Math.min(state.current, Math.max(0, count - 1));
  $("spacer").style.height = state.offsets[count] * kLinePx + "px";
  render();
}

// The list's files from the core: their row heights, one line for the name
// and one for each description line.
function setFileRows(count) {
  const lines = new Uint32Array(core.HEAPU32.buffer, core._qr_line_counts(), count).slice();
  setRows(count, (i) => 1 + lines[i]);
}

function rowAt(line) {
  let low = 0, high = state.count;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (state.offsets[mid + 1] <= line) low = mid + 1; else high = mid;
  }
  return low;
}

function textDiv(text, className) {
  const div = document.createElement("div");
  if (className) div.className = className;
  div.textContent = text;
  return div;
}

// A line with the search hit marked; the core counts the hit in characters
// of the line, which are the line's UTF-16 units (CP437 is all in the BMP).
function lineDiv(text, className, hit) {
  if (!hit) return textDiv(text, className);
  const div = textDiv("", className);
  const mark = document.createElement("mark");
  mark.textContent = text.substr(hit.at, hit.length);
  div.append(text.substr(0, hit.at), mark, text.substr(hit.at + hit.length));
  return div;
}

function areaRow(area) {
  const row = document.createElement("div");
  const count = String(area.count).padStart(7);
  row.append(textDiv(String(area.position).padStart(4) + (area.selected ? " * " : "   ") + count +
                     (area.count === 1 ? " file   " : " files  ") + area.name));
  row.setAttribute("aria-label", "Area " + area.position + ", " + area.name + ", " + area.count +
                   (area.count === 1 ? " file" : " files") + (area.selected ? ", chosen" : ""));
  return row;
}

function fileRow(file) {
  const row = document.createElement("div");
  const name = state.view === "files" && state.area !== 0 ? "" : "  area " + file.area;
  const head = (file.tagged ? "[T] " : "[ ] ") + file.name.padEnd(13) + file.sizeText.padStart(6) + "  " +
      file.date + name;
  const hit = file.hit || {};
  row.append(lineDiv(head, "mark", hit.line === -1 ? { at: hit.at + 4, length: hit.length } : null));
  file.lines.forEach((line, i) => row.append(lineDiv(line, "line", hit.line === i ? hit : null)));
  row.setAttribute("aria-selected", file.tagged ? "true" : "false");
  row.setAttribute("aria-label", file.name + ", " + file.sizeText + " bytes, " + file.date +
                   (file.tagged ? ", tagged" : "") + ". " + file.lines.join(" "));
  row.dataset.record = file.record;
  return row;
}

function render() {
  const list = $("list"), spacer = $("spacer");
  const first = rowAt(Math.floor(list.scrollTop / kLinePx));
  let last = first;
  const bottom = (list.scrollTop + list.clientHeight) / kLinePx;
  while (last < state.count && state.offsets[last] < bottom) last++;
  let rows;
  if (state.view === "areas") {
    rows = state.summary.areas.slice(first, last).map(areaRow);
  } else {
    rows = coreJson(core._qr_rows(first, last - first)).map(fileRow);
  }
  rows.forEach((row, k) => {
    const i = first + k;
    row.className = "row" + (i === state.current ? " current" : "");
    row.id = "row-" + i;
    row.setAttribute("role", "option");
    row.dataset.index = i;
    row.style.top = state.offsets[i] * kLinePx + "px";
    row.style.height = (state.offsets[i + 1] - state.offsets[i]) * kLinePx + "px";
  });
  spacer.replaceChildren(...rows);
  if (state.count > 0 && first <= state.current && state.current < last) {
    list.setAttribute("aria-activedescendant", "row-" + state.current);
  } else {
    list.removeAttribute("aria-activedescendant");
  }
}

function moveTo(index) {
  if (state.count === 0) return;
  state.current = Math.max(0, Math.min(state.count - 1, index));
  const list = $("list");
  const top = state.offsets[state.current] * kLinePx;
  const bottom = state.offsets[state.current + 1] * kLinePx;
  if (top < list.scrollTop) list.scrollTop = top;
  else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
  render();
}

// --- views -----------------------------------------------------------------

function newerDate() {
  const text = $("newer").value;
  return text ? withCoreString(text, (at) => core._qr_parse_date(at)) : 0;
}

function setTitle(text) { $("view-title").textContent = text; }

function showAreas() {
  state.view = "areas";
  state.current = Math.max(0, state.summary.areas.findIndex((a) => a.position === state.area));
  setTitle(state.summary.areas.length + " areas of " + state.summary.bbs + " for " + state.summary.caller);
  setRows(state.summary.areas.length, () => 1);
  moveTo(state.current);
}

// The files view: an area's files (0: all), or the search's hits, dated
// from the chosen day, in the chosen order.
function showFiles(area, keepPlace) {
  state.view = "files";
  state.area = area;
  const text = $("search").value;
  let count, title;
  if (text !== "") {
    count = withCoreString(text, (at) => core._qr_search(at, newerDate()));
    title = count < 0 ? "No file holds \"" + text + "\": a character there has no place in the packet's code page"
                      : count + (count === 1 ? " file holds " : " files hold ") + "\"" + text + "\"";
    count = Math.max(count, 0);
  } else {
    count = core._qr_list_files(area, newerDate());
    const named = state.summary.areas[area - 1];
    title = (named ? "Area " + area + ", " + named.name : "Every area") + ": " + count +
            (count === 1 ? " file" : " files");
  }
  if (newerDate()) title += ", dated " + $("newer").value + " or later";
  core._qr_sort(Number($("order").value));
  setTitle(title);
  if (!keepPlace) { state.current = 0; $("list").scrollTop = 0; }
  setFileRows(count);
}

function showTags() {
  if (state.view !== "tags") state.back = state.view;
  state.view = "tags";
  const count = core._qr_list_tagged();
  setTitle("Tagged: " + count + (count === 1 ? " file" : " files"));
  state.current = 0;
  $("list").scrollTop = 0;
  setFileRows(count);
}

function goBack() {
  if (state.view === "tags" && state.back === "files") showFiles(state.area);
  else if (state.view !== "areas") { $("search").value = ""; showAreas(); }
}

function openCurrent() {
  if (state.view === "areas" && state.count > 0) showFiles(state.summary.areas[state.current].position);
}

function toggleCurrent() {
  if (state.view === "areas" || state.count === 0) return;
  const [file] = coreJson(core._qr_rows(state.current, 1));
  core._qr_toggle(file.record);
  saveTags();
  showTotals();
  if (state.view === "tags") {
    // An untagged file stays in sight until the list is made again.
    render();
  } else {
    moveTo(state.current + 1);
  }
}

function saveTagFile() {
  const length = core._qr_tag_file();
  if (length <= 0) {
    showMessage(length === 0 ? "No file is tagged: the BBS takes no empty tag file." : coreText(-length));
    return;
  }
  const at = core._qr_text();
  const blob = new Blob([core.HEAPU8.slice(at, at + length)], { type: "application/octet-stream" });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = state.summary.tagFile;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  showMessage("");
}

// --- opening a packet ------------------------------------------------------

function openBytes(label, areas, files, desc, written) {
  const result = withCoreBytes([areas, files, desc, new TextEncoder().encode(label + "\0")],
      ([a, f, d, l]) => core._qr_open(a, areas.length, f, files.length, d, desc.length, l, written));
  if (result !== 0) {
    $("reader").hidden = true;
    $("packet-name").textContent = "";
    state.summary = null;
    throw new PacketError(coreText(core._qr_text_size()));
  }
  state.summary = coreJson(core._qr_text_size());
  state.area = 0;
  loadTags();
  $("packet-name").textContent = "— " + label;
  $("how-to-send").textContent = "To send the tags, save the tag file " + state.summary.tagFile +
      ", press U at the door's menu, then start your terminal program's ZMODEM upload of that file.";
  $("search").value = "";
  $("reader").hidden = false;
  showMessage("");
  showTotals();
  showAreas();
  $("list").focus();
}

async function readBytes(file) {
  if (file.size > kMaxMemberSize) throw new PacketError(file.name + ": larger than any packet file");
  return new Uint8Array(await file.arrayBuffer());
}

async function openFiles(files) {
  files = Array.from(files);
  if (files.length === 0) return;
  try {
    // Files of the chosen folder itself, not of folders inside it.
    const inFolder = files.filter((f) => !f.webkitRelativePath || f.webkitRelativePath.split("/").length === 2);
    const chosen = [null, null, null];
    for (const file of inFolder) {
      const index = packetMemberIndex(file.name);
      // The exact spelling wins over another case of the same name.
      if (index >= 0 && (!chosen[index] || file.name === kPacketNames[index])) chosen[index] = file;
    }
    if (chosen.some((f) => f)) {
      const folder = files[0].webkitRelativePath ? files[0].webkitRelativePath.split("/")[0] : "";
      const label = folder || "the chosen files";
      const missing = chosen.findIndex((f) => !f);
      if (missing >= 0) throw new PacketError(label + ": " + kPacketNames[missing] + " is missing");
      const bytes = [];
      for (let i = 0; i < 3; i++) {
        try { bytes.push(await readBytes(chosen[i])); } catch (error) {
          if (error instanceof PacketError) throw new PacketError(label + ": " + kPacketNames[i] + ": larger than any packet file");
          throw new PacketError(label + ": " + kPacketNames[i] + ": cannot read");
        }
      }
      openBytes(label, ...bytes, Math.floor(chosen[0].lastModified / 1000));
    } else if (inFolder.length === 1 || !files[0].webkitRelativePath) {
      const file = inFolder[0] || files[0];
      const packet = await readZipPacket((await readBytes(file)).buffer, file.name);
      openBytes(file.name, packet.areas, packet.files, packet.desc, packet.written);
    } else {
      throw new PacketError((files[0].webkitRelativePath.split("/")[0]) + ": AREAS.DAT is missing");
    }
  } catch (error) {
    showMessage(error instanceof PacketError ? error.message : "The packet could not be opened: " + error);
  }
}

// --- keys and clicks -------------------------------------------------------

function pageRows() { return Math.max(1, Math.floor($("list").clientHeight / kLinePx / 2)); }

function onListKey(event) {
  const keys = {
    ArrowDown: () => moveTo(state.current + 1), ArrowUp: () => moveTo(state.current - 1),
    j: () => moveTo(state.current + 1), k: () => moveTo(state.current - 1),
    PageDown: () => moveTo(state.current + pageRows()), PageUp: () => moveTo(state.current - pageRows()),
    Home: () => moveTo(0), End: () => moveTo(state.count - 1),
    Enter: openCurrent, ArrowRight: openCurrent, " ": toggleCurrent, Insert: toggleCurrent,
    // The next hit: in a search's list every row is one.
    n: () => moveTo(state.current + 1),
    Escape: goBack, Backspace: goBack, ArrowLeft: goBack,
  };
  const action = keys[event.key];
  if (action && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    action();
  }
}

function onPageKey(event) {
  if (!state.summary || event.ctrlKey || event.altKey || event.metaKey) return;
  const target = event.target;
  const typing = target.matches("input, select, textarea");
  if (typing) {
    if (event.key === "Escape" || (event.key === "Enter" && target.id !== "open-files")) {
      event.preventDefault();
      $("list").focus();
    }
    return;
  }
  const keys = {
    "/": () => $("search").focus(), d: () => $("newer").focus(), t: showTags, w: saveTagFile,
    s: () => {
      $("order").value = String((Number($("order").value) + 1) % 4);
      reorder();
    },
  };
  const action = keys[event.key];
  if (action) {
    event.preventDefault();
    action();
  }
}

function reorder() {
  if (state.view === "files") showFiles(state.area, true);
}

function onListClick(event) {
  const row = event.target.closest(".row");
  if (!row) return;
  state.current = Number(row.dataset.index);
  $("list").focus();
  if (state.view === "areas") openCurrent(); else toggleCurrent();
}

function start() {
  $("open-files").addEventListener("change", (e) => openFiles(e.target.files));
  $("open-folder").addEventListener("change", (e) => openFiles(e.target.files));
  document.addEventListener("dragover", (e) => e.preventDefault());
  document.addEventListener("drop", (e) => { e.preventDefault(); openFiles(e.dataTransfer.files); });
  document.addEventListener("keydown", onPageKey);
  $("list").addEventListener("keydown", onListKey);
  $("list").addEventListener("scroll", render, { passive: true });
  $("list").addEventListener("click", onListClick);
  $("search").addEventListener("input", () => showFiles(state.area));
  $("newer").addEventListener("change", () => { if (state.view !== "tags") showFiles(state.area); });
  $("order").addEventListener("change", reorder);
  $("show-areas").addEventListener("click", () => { $("search").value = ""; showAreas(); $("list").focus(); });
  $("show-tags").addEventListener("click", () => { showTags(); $("list").focus(); });
  $("save").addEventListener("click", saveTagFile);
  try {
    const speed = localStorage.getItem(kStorePrefix + "speed");
    if (Array.from($("speed").options).some((o) => o.value === speed)) $("speed").value = speed;
  } catch (error) {}
  $("speed").addEventListener("change", () => {
    try { localStorage.setItem(kStorePrefix + "speed", $("speed").value); } catch (error) {}
    if (state.summary) showTotals();
  });
  window.addEventListener("resize", () => { if (state.summary) render(); });
}

start();
QuivReaderCore({ wasmBinary: Uint8Array.from(atob(kCoreWasm), (c) => c.charCodeAt(0)) }).then((module) => {
  core = module;
  document.body.dataset.ready = "yes";
}, (error) => showMessage("The reader could not start: " + error));
