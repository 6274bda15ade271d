// Host keys never seen before: the core asks before trusting one, and waits for the answer.
import { invoke, listen, type EventHandler } from "../bridge";
import type { HostKeyQuestion, HostKeyQuestionEnded } from "../contract/events";

export const hostKeys = {
  onQuestion: (handler: EventHandler<HostKeyQuestion>) => listen("ssh-host-key-question", handler),
  onQuestionEnded: (handler: EventHandler<HostKeyQuestionEnded>) => listen("ssh-host-key-question-ended", handler),
  // Rejects when the question is no longer waiting (it timed out, or its connect gave up).
  answer: (questionId: string, trust: boolean) => invoke("ssh_host_key_answer", { questionId, trust }),
};
