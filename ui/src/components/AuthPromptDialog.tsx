import { useEffect, useState } from "react";
import { ssh } from "../lib/api/remote";
import type { SshAuthPrompt } from "../lib/contract/events";
import { Modal } from "./Modal";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "./ui";

// Shows a login's questions (a one-time code, a password asked again or not saved) as the server words them,
// one round at a time, and sends the answers back. The answers live only in this form until they are sent; a
// password is saved with the server only when "Remember" is ticked.
export function AuthPromptDialog() {
  const [rounds, setRounds] = useState<SshAuthPrompt[]>([]);

  useEffect(() => {
    const offAsked = ssh.onAuthPrompt((round) => setRounds((waiting) => [...waiting, round]));
    // A question the core stopped waiting for (timed out, its profile closed) goes from the window too.
    const offEnded = ssh.onAuthPromptEnded(({ promptId }) =>
      setRounds((waiting) => waiting.filter((r) => r.promptId !== promptId)),
    );
    return () => {
      offAsked();
      offEnded();
    };
  }, []);
  const round = rounds[0];
  if (!round) return null;
  const finish = (given: string[] | null, remember = false) => {
    setRounds((waiting) => waiting.filter((r) => r.promptId !== round.promptId));
    // A question that timed out meanwhile is gone in the core: nothing is left to answer.
    ssh.answerAuthPrompt(round.promptId, given, remember).catch(() => undefined);
  };
  return <RoundForm key={round.promptId} round={round} finish={finish} />;
}

function RoundForm({
  round,
  finish,
}: {
  round: SshAuthPrompt;
  finish: (answers: string[] | null, remember?: boolean) => void;
}) {
  const [answers, setAnswers] = useState<string[]>(() => round.prompts.map(() => ""));
  const [remember, setRemember] = useState(false);
  return (
    <Modal onClose={() => finish(null)} closeOnBackdrop={false} labelledBy="auth-prompt-title" className="max-w-md">
      <form
        className="p-6"
        onSubmit={(event) => {
          event.preventDefault();
          finish(answers, round.remember && remember);
        }}
      >
        <h2 id="auth-prompt-title" className="mb-1 text-lg font-semibold text-primary">
          {round.name || "Login"}
        </h2>
        <p className="mb-3 text-sm text-tertiary">{round.serverName} asks:</p>
        {round.instruction && (
          <p className="mb-3 whitespace-pre-wrap break-words text-sm text-secondary">{round.instruction}</p>
        )}
        {round.prompts.map((prompt, i) => (
          <div key={i} className="mb-3">
            <label htmlFor={`auth-prompt-${i}`} className={labelClass}>
              {prompt.text}
            </label>
            <input
              id={`auth-prompt-${i}`}
              type={prompt.echo ? "text" : "password"}
              data-autofocus={i === 0 ? true : undefined}
              autoComplete="off"
              value={answers[i] ?? ""}
              onChange={(e) => setAnswers((given) => given.map((a, j) => (j === i ? e.target.value : a)))}
              className={fieldClass}
            />
          </div>
        ))}
        {round.remember && (
          <label className="flex items-center gap-2 text-sm text-primary">
            <input
              id="auth-prompt-remember"
              type="checkbox"
              checked={remember}
              onChange={(e) => setRemember(e.target.checked)}
            />
            Remember the password in this profile
          </label>
        )}
        <div className="mt-6 flex justify-end gap-3">
          <button type="button" onClick={() => finish(null)} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" className={primaryButton}>
            Continue
          </button>
        </div>
      </form>
    </Modal>
  );
}
