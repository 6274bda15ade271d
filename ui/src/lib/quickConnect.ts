// What the quick-connect field takes: "host", "user@host", "user@host:port", "ssh://user@host:port", or an
// OpenSSH command line as people paste it ("ssh -p 2222 -i key -J jump user@host"). Options we can honour are
// applied; every other one is named in `ignored`, never silently dropped.

import type { X11Forwarding } from "./contract/records";

export interface QuickTarget {
  host: string;
  port: number;
  username: string | null;
  keyFile: string | null;
  jump: string | null;
  agentForwarding: boolean;
  // -X untrusted, -Y trusted, as ssh takes them (also -o ForwardX11 and ForwardX11Trusted).
  x11Forwarding: X11Forwarding;
  // The options (and a remote command) given but not applied, as typed.
  ignored: string[];
}

export type QuickParse = { ok: true; target: QuickTarget } | { ok: false; error: string };

export const QUICK_CONNECT_HINT = "Enter user@host, user@host:port, an ssh:// address or an ssh command line";

// OpenSSH's options that take a value, and those that do not.
const WITH_VALUE = new Set("BbcDEeFIiJLlmOoPpQRSWw".split(""));
const FLAGS = new Set("46AaCfGgKkMNnqsTtVvXxYy".split(""));

const HOST = /^(?:[A-Za-z0-9_](?:[A-Za-z0-9._-]*[A-Za-z0-9_])?|\[[0-9A-Fa-f:.]+(?:%[A-Za-z0-9]+)?\])$/;
const USER = /^[^\s:/\\'"`$;|&<>()]+$/;

class QuickError extends Error {}

// Splits like a POSIX shell would for the quoting people use: '...', "..." and backslashes.
export function splitWords(line: string): string[] {
  const words: string[] = [];
  let word: string | null = null;
  let quote: string | null = null;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quote) {
      if (c === quote) quote = null;
      else if (c === "\\" && quote === '"' && i + 1 < line.length && '"\\$`'.includes(line[i + 1])) word += line[++i];
      else word += c;
    } else if (c === "'" || c === '"') {
      quote = c;
      word ??= "";
    } else if (c === "\\" && i + 1 < line.length) {
      word = (word ?? "") + line[++i];
    } else if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? "") + c;
    }
  }
  if (quote) throw new QuickError("Unclosed quote in the command line");
  if (word !== null) words.push(word);
  return words;
}

function parsePort(text: string): number {
  if (!/^\d{1,5}$/.test(text) || Number(text) < 1 || Number(text) > 65535)
    throw new QuickError(`Invalid port: ${text}`);
  return Number(text);
}

function parseHost(text: string): string {
  if (!HOST.test(text)) throw new QuickError(`Invalid host: ${text}`);
  return text.startsWith("[") ? text.slice(1, -1) : text;
}

function parseUser(text: string): string {
  if (!USER.test(text)) throw new QuickError(`Invalid user name: ${text}`);
  return text;
}

interface Destination {
  host: string;
  port: number | null;
  username: string | null;
}

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):\/\//;

// "[user@]host[:port]", with an IPv6 address in brackets; or the same after "ssh://".
export function parseDestination(text: string): Destination {
  let rest = text;
  const scheme = SCHEME.exec(rest);
  if (scheme) {
    if (scheme[1].toLowerCase() !== "ssh") throw new QuickError(`Unsupported address: ${scheme[1]}://`);
    rest = rest.slice(scheme[0].length).replace(/\/$/, "");
    if (rest.includes("/")) throw new QuickError("An ssh:// address names no path");
  }
  const at = rest.lastIndexOf("@");
  let username: string | null = null;
  if (at >= 0) {
    let user = rest.slice(0, at);
    if (scheme) {
      user = user.split(";")[0];
      try {
        user = decodeURIComponent(user);
      } catch {
        throw new QuickError(`Invalid user name: ${user}`);
      }
    }
    username = parseUser(user);
    rest = rest.slice(at + 1);
  }
  const withPort = /^(\[[^\]]*\]|[^:[\]]*):(\d*)$/.exec(rest);
  if (withPort) return { host: parseHost(withPort[1]), port: parsePort(withPort[2]), username };
  return { host: parseHost(rest), port: null, username };
}

interface Options {
  port: number | null;
  username: string | null;
  keyFile: string | null;
  jump: string | null;
  agentForwarding: boolean;
  x11: boolean;
  x11Trusted: boolean;
  ignored: string[];
}

const FLAG = /^(yes|no|true|false)$/i;
const YES = /^(yes|true)$/i;

// "-o Name=value" or "-o Name value": the few we honour.
function applyConfigOption(text: string, options: Options): void {
  const match = /^\s*([A-Za-z][A-Za-z0-9]*)\s*(?:=|\s)\s*(.*)$/.exec(text);
  const name = match?.[1].toLowerCase();
  const value = match?.[2].trim() ?? "";
  if (name === "port") options.port = parsePort(value);
  else if (name === "user") options.username = parseUser(value);
  else if (name === "identityfile") options.keyFile = value;
  else if (name === "proxyjump") options.jump = value;
  else if (name === "forwardagent" && FLAG.test(value)) options.agentForwarding = YES.test(value);
  else if (name === "forwardx11" && FLAG.test(value)) options.x11 = YES.test(value);
  else if (name === "forwardx11trusted" && FLAG.test(value)) options.x11Trusted = YES.test(value);
  else options.ignored.push(`-o ${text}`);
}

function applyOption(letter: string, value: string, options: Options): void {
  if (letter === "p") options.port = parsePort(value);
  else if (letter === "l") options.username = parseUser(value);
  else if (letter === "i") options.keyFile = value;
  else if (letter === "J") options.jump = value;
  else if (letter === "o") applyConfigOption(value, options);
  else options.ignored.push(`-${letter} ${value}`);
}

// The options of one word ("-A", "-p2222", "-At", "-p" with the value in the next word).
function readOptionWord(words: string[], index: number, options: Options): number {
  const word = words[index];
  for (let k = 1; k < word.length; k++) {
    const letter = word[k];
    if (WITH_VALUE.has(letter)) {
      const inline = word.slice(k + 1);
      if (inline) applyOption(letter, inline, options);
      else if (index + 1 < words.length) applyOption(letter, words[++index], options);
      else throw new QuickError(`Option -${letter} needs a value`);
      return index;
    }
    if (!FLAGS.has(letter)) throw new QuickError(`Unknown ssh option: -${letter}`);
    if (letter === "A") options.agentForwarding = true;
    else if (letter === "a") options.agentForwarding = false;
    else if (letter === "X") options.x11 = true;
    else if (letter === "Y") [options.x11, options.x11Trusted] = [true, true];
    else if (letter === "x") options.x11 = false;
    else options.ignored.push(`-${letter}`);
  }
  return index;
}

function parseWords(words: string[]): QuickTarget {
  if (words.length > 0 && /(^|\/)ssh$/.test(words[0])) words = words.slice(1);
  const options: Options = {
    port: null,
    username: null,
    keyFile: null,
    jump: null,
    agentForwarding: false,
    x11: false,
    x11Trusted: false,
    ignored: [],
  };
  let destination: Destination | null = null;
  for (let i = 0; i < words.length; i++) {
    const word = words[i];
    if (word === "--" && !destination) continue;
    if (word.startsWith("-") && word.length > 1 && !destination) {
      i = readOptionWord(words, i, options);
    } else if (!destination) {
      destination = parseDestination(word);
    } else {
      // Everything after the destination is a remote command, which a terminal does not run.
      options.ignored.push(words.slice(i).join(" "));
      break;
    }
  }
  if (!destination) throw new QuickError(QUICK_CONNECT_HINT);
  return {
    host: destination.host,
    // The destination's own port and user come before the options', as OpenSSH has it.
    port: destination.port ?? options.port ?? 22,
    username: destination.username ?? options.username,
    keyFile: options.keyFile,
    jump: options.jump,
    agentForwarding: options.agentForwarding,
    x11Forwarding: !options.x11 ? "off" : options.x11Trusted ? "trusted" : "untrusted",
    ignored: options.ignored,
  };
}

function parsed(text: string, read: (trimmed: string) => QuickTarget): QuickParse {
  try {
    // eslint-disable-next-line no-control-regex
    if (/[\u0000-\u0008\u000a-\u001f\u007f]/.test(text)) throw new QuickError("The text holds control characters");
    return { ok: true, target: read(text.trim()) };
  } catch (error) {
    if (error instanceof QuickError) return { ok: false, error: error.message };
    throw error;
  }
}

// An address alone, as the desktop or another start hands it over: never options, so nothing in it turns on
// agent or X11 forwarding, a key or a jump host.
function addressTarget(text: string): QuickTarget {
  if (/\s/.test(text)) throw new QuickError("An ssh:// address is one address, not a command line");
  const destination = parseDestination(text);
  return {
    host: destination.host,
    port: destination.port ?? 22,
    username: destination.username,
    keyFile: null,
    jump: null,
    agentForwarding: false,
    x11Forwarding: "off",
    ignored: [],
  };
}

export function parseAddress(text: string): QuickParse {
  return parsed(text, addressTarget);
}

// What the quick-connect field takes; a command line is read only when the text does not start as an address.
export function parseQuickConnect(text: string): QuickParse {
  return parsed(text, (trimmed) => (SCHEME.test(trimmed) ? addressTarget(trimmed) : parseWords(splitWords(trimmed))));
}
