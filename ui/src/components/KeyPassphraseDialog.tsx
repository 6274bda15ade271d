import { useEffect, useState } from "react";
import { setPassphraseAsker, type PassphraseAnswer, type PassphraseRequest } from "../lib/sshConnect";
import { Modal } from "./Modal";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "./ui";

interface Pending {
  request: PassphraseRequest;
  resolve: (answer: PassphraseAnswer | null) => void;
}

// Asks for a key file's passphrase when an SSH connection needs it. Mounted once in the window.
export function KeyPassphraseDialog() {
  const [pending, setPending] = useState<Pending | null>(null);
  const [passphrase, setPassphrase] = useState("");
  const [remember, setRemember] = useState(false);

  useEffect(() => {
    // A question still open when the window lets go of it (a logout) is declined: the connect that asked ends,
    // and the questions after it are asked in the next window.
    let open: Pending | null = null;
    setPassphraseAsker(
      (request) =>
        new Promise<PassphraseAnswer | null>((resolve) => {
          open = { request, resolve };
          setPassphrase("");
          setRemember(false);
          setPending(open);
        }),
    );
    return () => {
      setPassphraseAsker(null);
      open?.resolve(null);
    };
  }, []);

  if (!pending) return null;
  const finish = (answer: PassphraseAnswer | null) => {
    pending.resolve(answer);
    setPending(null);
    setPassphrase("");
  };

  return (
    <Modal onClose={() => finish(null)} closeOnBackdrop={false} labelledBy="key-passphrase-title" className="max-w-md">
      <form
        className="p-6"
        onSubmit={(event) => {
          event.preventDefault();
          if (passphrase) finish({ passphrase, remember });
        }}
      >
        <h2 id="key-passphrase-title" className="mb-3 text-lg font-semibold text-primary">
          Key Passphrase
        </h2>
        <p className="mb-3 break-all text-sm text-secondary">
          Enter the passphrase of <span className="font-mono">{pending.request.keyFile}</span>
        </p>
        {pending.request.wrong && (
          <p role="alert" className="mb-2 text-xs text-red-500">
            That passphrase does not open the key.
          </p>
        )}
        <label htmlFor="key-passphrase" className={labelClass}>
          Passphrase
        </label>
        <input
          id="key-passphrase"
          type="password"
          data-autofocus
          autoComplete="off"
          value={passphrase}
          onChange={(e) => setPassphrase(e.target.value)}
          className={fieldClass}
        />
        <label className="mt-3 flex items-center gap-2 text-sm text-primary">
          <input
            id="key-passphrase-remember"
            type="checkbox"
            checked={remember}
            onChange={(e) => setRemember(e.target.checked)}
          />
          Remember in this profile
        </label>
        <div className="mt-6 flex justify-end gap-3">
          <button type="button" onClick={() => finish(null)} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={!passphrase} className={primaryButton}>
            Unlock Key
          </button>
        </div>
      </form>
    </Modal>
  );
}
