import { useEffect, useState } from "react";
import { hostKeys } from "../lib/api/hostKeys";
import type { HostKeyQuestion } from "../lib/contract/events";
import { toast } from "../store/appStore";
import { Modal } from "./Modal";
import { primaryButton, secondaryButton } from "./ui";

function hostName(q: HostKeyQuestion) {
  return q.port === 22 ? q.host : `[${q.host}]:${q.port}`;
}

// Asks before a host key never seen is trusted, as OpenSSH does; one question at a time, in the order they
// came. Mounted once in the window.
export function HostKeyDialog() {
  const [questions, setQuestions] = useState<HostKeyQuestion[]>([]);

  useEffect(() => {
    const offQuestion = hostKeys.onQuestion((q) => setQuestions((list) => [...list, q]));
    const offEnded = hostKeys.onQuestionEnded(({ question_id }) =>
      setQuestions((list) => list.filter((q) => q.question_id !== question_id)),
    );
    return () => {
      offQuestion();
      offEnded();
    };
  }, []);

  const question = questions[0];
  if (!question) return null;
  const answer = (trust: boolean) => {
    setQuestions((list) => list.filter((q) => q.question_id !== question.question_id));
    hostKeys.answer(question.question_id, trust).catch((error: unknown) => {
      if (trust) toast("error", `The host key was not trusted: ${String(error)}`);
    });
  };
  const name = hostName(question);

  return (
    <Modal onClose={() => answer(false)} closeOnBackdrop={false} labelledBy="host-key-title" className="max-w-lg">
      <div className="p-6" data-host-key-question={question.question_id}>
        <h2 id="host-key-title" className="mb-3 text-lg font-semibold text-primary">
          Unknown Host Key
        </h2>
        <p className="mb-3 break-all text-sm text-secondary">
          The authenticity of <span className="font-mono">{name}</span>
          {question.jump_host ? ` (jump host "${question.server_name}")` : ` ("${question.server_name}")`} can't be
          established. Check the fingerprint with the server's administrator before you trust it.
        </p>
        <dl className="mb-3 text-sm">
          <dt className="text-secondary">Key type</dt>
          <dd className="mb-2 font-mono text-primary" data-host-key-type>
            {question.key_type}
          </dd>
          <dt className="text-secondary">Fingerprint</dt>
          <dd className="break-all font-mono text-primary" data-host-key-fingerprint>
            {question.fingerprint}
          </dd>
        </dl>
        <pre
          className="mx-auto mb-3 w-fit rounded bg-secondary p-2 font-mono text-xs leading-tight text-primary"
          aria-label="Visual host key"
          data-host-key-randomart
        >
          {question.randomart}
        </pre>
        {question.known_key_types.length > 0 && (
          <p role="note" className="mb-2 text-xs text-secondary">
            Keys of other types are already known for this host: {question.known_key_types.join(", ")}.
          </p>
        )}
        <div className="mt-6 flex justify-end gap-3">
          <button type="button" data-autofocus onClick={() => answer(false)} className={secondaryButton}>
            Cancel
          </button>
          <button type="button" onClick={() => answer(true)} className={primaryButton}>
            Trust and connect
          </button>
        </div>
      </div>
    </Modal>
  );
}
