// The packet's archive as the door's archiver makes it: a zip, unpacked with
// the browser's own DecompressionStream (deflate) or stored as it is. Only
// AREAS.DAT, FILES.DAT and DESC.DAT are taken, by the last part of their
// names in any case, the first of each name; every other member is passed by.
"use strict";

const kPacketNames = ["AREAS.DAT", "FILES.DAT", "DESC.DAT"];
// Far above the largest packet of the largest area table, and low enough
// that a small hostile archive cannot take all the page's memory.
const kMaxMemberSize = 512 * 1024 * 1024;

class PacketError extends Error {}

const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = kCrcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// Which of the three files a member name is, or -1.
function packetMemberIndex(name) {
  const last = name.split(/[\\/]/).pop().toUpperCase();
  return kPacketNames.indexOf(last);
}

// What archive kind a file's first bytes show, for the message that the
// page opens zip only.
function archiveKind(bytes) {
  const starts = (...sig) => sig.every((b, i) => bytes[i] === b);
  if (starts(0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c)) return "a 7-Zip archive";
  if (starts(0x52, 0x61, 0x72, 0x21)) return "a RAR archive";
  if (starts(0x60, 0xea)) return "an ARJ archive";
  if (bytes.length > 6 && bytes[2] === 0x2d && bytes[3] === 0x6c && bytes[4] === 0x68) return "an LHA archive";
  if (starts(0x1f, 0x8b)) return "a gzip file";
  return "no zip archive";
}

// When a member was written, as the reader takes it from the archive: the
// Unix time of the local header's extended timestamp when there is one,
// else the DOS date and time on the local clock.
function memberTime(view, localOffset, dosTime, dosDate) {
  const nameLength = view.getUint16(localOffset + 26, true);
  const extraLength = view.getUint16(localOffset + 28, true);
  let at = localOffset + 30 + nameLength;
  const end = at + extraLength;
  while (at + 4 <= end && end <= view.byteLength) {
    const id = view.getUint16(at, true);
    const size = view.getUint16(at + 2, true);
    if (id === 0x5455 && size >= 5 && at + 9 <= end && (view.getUint8(at + 4) & 1)) {
      return view.getUint32(at + 5, true);
    }
    at += 4 + size;
  }
  const local = new Date(1980 + (dosDate >> 9), ((dosDate >> 5) & 15) - 1, dosDate & 31,
                         dosTime >> 11, (dosTime >> 5) & 63, (dosTime & 31) * 2);
  return Math.floor(local.getTime() / 1000);
}

// The member's bytes, read no further than its stated size: a small hostile
// archive may unpack to far more than it says.
async function inflateRaw(bytes, size, fail) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  const out = new Uint8Array(size);
  let length = 0;
  for (;;) {
    let chunk;
    try {
      chunk = await reader.read();
    } catch (error) {
      fail("cannot unpack (damaged deflate data)");
    }
    if (chunk.done) break;
    if (length + chunk.value.length > size) {
      reader.cancel().catch(() => {});
      fail("cannot unpack (it unpacks to more than its stated size)");
    }
    out.set(chunk.value, length);
    length += chunk.value.length;
  }
  return out.subarray(0, length);
}

// {areas, files, desc, written} from a zip's bytes; throws PacketError with
// a message that starts with `label`.
async function readZipPacket(buffer, label) {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(buffer);
  const fail = (what) => { throw new PacketError(label + ": " + what); };
  let eocd = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 65535); at--) {
    if (view.getUint32(at, true) === 0x06054b50) { eocd = at; break; }
  }
  if (eocd < 0) {
    fail("not an archive the page opens (" + archiveKind(bytes) +
         "): choose the zip the BBS sent, or its AREAS.DAT, FILES.DAT and DESC.DAT");
  }
  const entries = view.getUint16(eocd + 10, true);
  let at = view.getUint32(eocd + 16, true);
  const found = [null, null, null];
  for (let n = 0; n < entries; n++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) fail("the archive's directory is damaged");
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const entry = {
      flags, method,
      time: view.getUint16(at + 12, true), date: view.getUint16(at + 14, true),
      crc: view.getUint32(at + 16, true),
      packed: view.getUint32(at + 20, true), size: view.getUint32(at + 24, true),
      local: view.getUint32(at + 42, true),
    };
    const nameLength = view.getUint16(at + 28, true);
    const next = at + 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    if (next > bytes.length) fail("the archive's directory is damaged");
    const name = new TextDecoder("latin1").decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at = next;
    const index = name.endsWith("/") ? -1 : packetMemberIndex(name);
    if (index < 0 || found[index]) continue;
    entry.label = label + ": " + kPacketNames[index];
    found[index] = entry;
  }
  const members = [];
  for (let i = 0; i < 3; i++) {
    const entry = found[i];
    if (!entry) fail(kPacketNames[i] + " is missing");
    const unpackFail = (what) => { throw new PacketError(entry.label + ": " + what); };
    if (entry.size > kMaxMemberSize) unpackFail("larger than any packet file");
    if (entry.flags & 1) unpackFail("cannot unpack (it is encrypted)");
    if (entry.local + 30 > bytes.length || view.getUint32(entry.local, true) !== 0x04034b50) {
      unpackFail("cannot unpack (its header is damaged)");
    }
    const start = entry.local + 30 + view.getUint16(entry.local + 26, true) + view.getUint16(entry.local + 28, true);
    if (start + entry.packed > bytes.length) unpackFail("cannot unpack (the archive is cut short)");
    const packed = bytes.subarray(start, start + entry.packed);
    let data;
    if (entry.method === 0) {
      data = packed;
    } else if (entry.method === 8) {
      data = await inflateRaw(packed, entry.size, unpackFail);
    } else {
      unpackFail("cannot unpack (compression method " + entry.method + "; the page unpacks deflate and stored members)");
    }
    if (data.length !== entry.size || crc32(data) !== entry.crc) unpackFail("cannot unpack (its check sum is wrong)");
    if (i === 0) entry.written = memberTime(view, entry.local, entry.time, entry.date);
    members.push(data);
  }
  return { areas: members[0], files: members[1], desc: members[2], written: found[0].written };
}
