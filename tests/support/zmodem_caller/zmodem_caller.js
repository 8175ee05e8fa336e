#!/usr/bin/env node
// A caller with a ZMODEM implementation none of us wrote (zmodem.js) on a
// telnet client of its own: it calls the door at 127.0.0.1:PORT, takes the
// packet at D into OUT_DIR, sends TAG_FILE at U (and takes the tagged files
// into OUT_DIR when the door offers them) and leaves with Q.
//
//   node zmodem_caller.js PORT MODE OUT_DIR TAG_FILE
//
// MODE says where it agrees to BINARY: "binary" both ways, "nvt" neither,
// "to-caller" only for what the door sends, "from-caller" only for what it
// sends. Where it refuses, it keeps NVT's rules as such clients do: CR goes
// out as CR NUL, CR NUL comes in as CR. It prints "binary to the caller:
// yes|no, from the caller: yes|no" and exits 0 once the door has closed the
// connection after a whole call; 1 on any failure.
"use strict";

const fs = require("fs");
const net = require("net");
const path = require("path");
const Zmodem = require("zmodem.js");

const [port, mode, outDir, tagFile] = process.argv.slice(2);
const MODES = {
  binary: { to_caller: true, from_caller: true },
  nvt: { to_caller: false, from_caller: false },
  "to-caller": { to_caller: true, from_caller: false },
  "from-caller": { to_caller: false, from_caller: true },
};
if (!tagFile || !MODES[mode]) {
  console.error("usage: zmodem_caller.js PORT binary|nvt|to-caller|from-caller OUT_DIR TAG_FILE");
  process.exit(2);
}
const STEP_TIMEOUT_MS = 60000;
const MENU = "]pload a tag-file";
const TAGGED_OFFER = "] to skip them.";

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3;
const CR = 13, NUL = 0;

function fail(why) {
  console.error("zmodem_caller: " + why);
  process.exit(1);
}

// The client side of telnet, as little as a BBS caller needs: the door's
// echo and go-ahead suppression taken, BINARY as `binary` says for each
// way, everything else refused; each option answered only when its state
// changes.
class Telnet {
  constructor(socket, binary) {
    this.socket = socket;
    this.binary = binary;
    this.door_will = new Set();  // options the door does, agreed
    this.we_will = new Set();    // options we do, agreed
    this.refused = new Set();    // "cmd,opt" answered once with a refusal
    this.state = "data";
    this.command = 0;
  }

  send_command(command, option) {
    this.socket.write(Buffer.from([IAC, command, option]));
  }

  refuse_once(command, option) {
    const key = command + "," + option;
    if (this.refused.has(key)) return;
    this.refused.add(key);
    this.send_command(command, option);
  }

  // One side's option asked for: agreed once (`yes`), or refused (`no`).
  answer(agreed, wanted, yes, no, option) {
    if (!wanted) return this.refuse_once(no, option);
    if (!agreed.has(option)) {
      agreed.add(option);
      this.send_command(yes, option);
    }
  }

  negotiate(command, option) {
    const take_theirs = option === ECHO || option === SGA || (option === BINARY && this.binary.to_caller);
    const do_ours = option === SGA || (option === BINARY && this.binary.from_caller);
    if (command === WILL) {
      this.answer(this.door_will, take_theirs, DO, DONT, option);
    } else if (command === DO) {
      this.answer(this.we_will, do_ours, WILL, WONT, option);
    } else if (command === WONT) {
      if (this.door_will.delete(option)) this.send_command(DONT, option);
    } else if (this.we_will.delete(option)) {  // DONT
      this.send_command(WONT, option);
    }
  }

  // Wire bytes in, the door's data out (an array of octets).
  decode(wire) {
    const data = [];
    for (const byte of wire) {
      switch (this.state) {
        case "data":
          if (byte === IAC) {
            this.state = "iac";
          } else {
            data.push(byte);
            if (byte === CR && !this.door_will.has(BINARY)) this.state = "cr";
          }
          break;
        case "cr":  // NVT: CR NUL is a CR; CR and anything else stays
          this.state = "data";
          if (byte === NUL) break;
          if (byte === IAC) {
            this.state = "iac";
            break;
          }
          data.push(byte);
          if (byte === CR) this.state = "cr";
          break;
        case "iac":
          if (byte === IAC) {
            data.push(IAC);
            this.state = "data";
          } else if (byte >= WILL && byte <= DONT) {
            this.command = byte;
            this.state = "option";
          } else {
            this.state = byte === SB ? "sb" : "data";
          }
          break;
        case "option":
          this.negotiate(this.command, byte);
          this.state = "data";
          break;
        case "sb":
          if (byte === IAC) this.state = "sb_iac";
          break;
        case "sb_iac":
          this.state = byte === SE ? "data" : "sb";
          break;
      }
    }
    return data;
  }

  // Our data out: IAC doubled, and CR NUL for a CR while we do not send binary.
  encode(octets) {
    const wire = [];
    for (const byte of octets) {
      wire.push(byte);
      if (byte === IAC) wire.push(IAC);
      else if (byte === CR && !this.we_will.has(BINARY)) wire.push(NUL);
    }
    return Buffer.from(wire);
  }
}

const socket = net.connect(Number(port), "127.0.0.1");
const telnet = new Telnet(socket, MODES[mode]);

// What reached the caller's screen, and the one text the call waits for.
let screen = "";
let waiting = null;
function to_terminal(octets) {
  const text = Buffer.from(octets).toString("latin1");
  screen += text;
  // A terminal answers the door's cursor questions: a CP437 one, where the
  // two bytes of a UTF-8 character take two columns.
  const questions = text.split("\x1b[6n").length - 1;
  for (let i = 0; i < questions; ++i) {
    type(cursor_answers++ % 2 === 0 ? "\x1b[1;1R" : "\x1b[1;3R");
  }
  check_waiting();
}
let cursor_answers = 0;

function check_waiting() {
  if (!waiting) return;
  const shown = waiting.texts.find((text) => screen.indexOf(text, waiting.from) >= 0);
  if (shown !== undefined) {
    const { resolve } = waiting;
    waiting = null;
    resolve(shown);
  }
}

// Resolves once the screen shows one of the texts (from now on), with it.
function shows(...texts) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => fail("the door never showed " + JSON.stringify(texts)), STEP_TIMEOUT_MS);
    waiting = {
      texts,
      from: screen.length,
      resolve: (shown) => {
        clearTimeout(timer);
        resolve(shown);
      },
    };
  });
}

function type(text) {
  socket.write(telnet.encode(Buffer.from(text, "latin1")));
}

// The transfer the call expects next: "receive" (the door's sender) or
// "send" (its receiver); a ZMODEM start at any other time is left alone.
let expected = null;
let transfer_done = null;
const sentry = new Zmodem.Sentry({
  to_terminal,
  sender: (octets) => socket.write(telnet.encode(octets)),
  on_retract: () => {},
  on_detect: (detection) => {
    if (detection.get_session_role() !== expected) return;
    expected = null;
    const session = detection.confirm();
    session.on("session_end", () => transfer_done());
    if (session.type === "receive") {
      session.on("offer", (offer) => {
        const name = path.basename(offer.get_details().name);
        offer.accept().then((payloads) => {
          fs.writeFileSync(path.join(outDir, name), Buffer.concat(payloads.map((p) => Buffer.from(p))));
        });
      });
      session.start();
    } else {
      const bytes = fs.readFileSync(tagFile);
      session
        .send_offer({ name: path.basename(tagFile), size: bytes.length, mtime: new Date() })
        .then((transfer) => {
          if (!transfer) fail("the door skipped the tag file");
          return transfer.end(Array.from(bytes));
        })
        .then(() => session.close())
        .catch((error) => fail("sending: " + error));
    }
  },
});

function transfer(role) {
  expected = role;
  return new Promise((resolve) => {
    const timer = setTimeout(() => fail("the " + role + " transfer did not end"), STEP_TIMEOUT_MS);
    transfer_done = () => {
      clearTimeout(timer);
      resolve();
    };
  });
}

let closed = false;
socket.on("data", (wire) => {
  try {
    sentry.consume(telnet.decode(wire));
  } catch (error) {
    fail("ZMODEM: " + error);
  }
});
socket.on("error", (error) => fail("connection: " + error.message));
socket.on("close", () => {
  closed = true;
});

async function call() {
  await shows(MENU);
  type("D");
  await shows("Days to scan back:");
  type("\r");
  await shows("] to cancel.");
  const received = transfer("receive");
  type("\r");
  await received;
  await shows(MENU);
  type("U");
  await shows("Please Upload: ");
  const sent = transfer("send");
  type("\r");
  await sent;
  if ((await shows(MENU, TAGGED_OFFER)) === TAGGED_OFFER) {
    const batch = transfer("receive");
    type("\r");
    await batch;
    await shows(MENU);
  }
  const yes_no = (agreed) => (agreed ? "yes" : "no");
  console.log("binary to the caller: " + yes_no(telnet.door_will.has(BINARY)) +
              ", from the caller: " + yes_no(telnet.we_will.has(BINARY)));
  type("Q");
  const deadline = Date.now() + STEP_TIMEOUT_MS;
  while (!closed) {
    if (Date.now() > deadline) fail("the door did not end the call after Q");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

call().then(() => process.exit(0), (error) => fail(String(error)));
