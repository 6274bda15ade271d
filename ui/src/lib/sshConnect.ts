// Opening an SSH session, with the key file passphrase asked for when the core needs it.
import { ssh } from "./api/remote";

export interface PassphraseRequest {
  serverId: string;
  keyFile: string;
  // The last passphrase given did not open the key.
  wrong: boolean;
}

export interface PassphraseAnswer {
  passphrase: string;
  remember: boolean;
}

// Shows the question; null when the user cancels.
export type PassphraseAsker = (request: PassphraseRequest) => Promise<PassphraseAnswer | null>;

let asker: PassphraseAsker | null = null;
let queue: Promise<unknown> = Promise.resolve();

// The window's passphrase dialog registers itself here; one question at a time reaches it.
export function setPassphraseAsker(next: PassphraseAsker | null) {
  asker = next;
}

function ask(request: PassphraseRequest): Promise<PassphraseAnswer | null> {
  const current = asker;
  if (!current) return Promise.resolve(null);
  const answer = queue.then(() => current(request));
  queue = answer.catch(() => undefined);
  return answer;
}

const NEEDS_PASSPHRASE = /(Key passphrase required|Wrong key passphrase) for server ([0-9A-Za-z-]+): (.+)$/;

export function passphraseRequestOf(error: unknown): PassphraseRequest | null {
  const match = NEEDS_PASSPHRASE.exec(String(error));
  if (!match) return null;
  return { serverId: match[2], keyFile: match[3], wrong: match[1] === "Wrong key passphrase" };
}

// Answers the new session id. A key file (of the server or one of its jump hosts) that needs a passphrase
// gets it from the user, checked by the core before the connection is tried again; cancelling rejects with
// a text that names the key file. With a `directory`, the terminal's shell starts there instead of at home.
export async function connectSsh(
  serverId: string,
  directory: string | null = null,
  continueLogOf: string | null = null,
  logged = true,
): Promise<string> {
  for (;;) {
    try {
      return await ssh.connect(serverId, directory, continueLogOf, logged);
    } catch (error) {
      const request = passphraseRequestOf(error);
      if (!request) throw error;
      for (;;) {
        const answer = await ask(request);
        if (!answer)
          throw new Error(`The key file ${request.keyFile} stays locked: its passphrase was not given`, {
            cause: error,
          });
        try {
          await ssh.keyPassphrase(request.serverId, answer.passphrase, answer.remember);
          break;
        } catch (refused) {
          if (!/Wrong key passphrase/.test(String(refused))) throw refused;
          request.wrong = true;
        }
      }
    }
  }
}
