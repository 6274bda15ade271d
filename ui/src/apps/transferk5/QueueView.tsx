import { TransferList } from "../../layout/TransferList";
import { useAppStore } from "../../store/appStore";

// Every transfer of the profile, with its controls.
export function QueueView() {
  const transfers = useAppStore((s) => s.transfers);
  return (
    <div className="mx-auto w-full max-w-4xl p-6" data-transfer-queue>
      {transfers.length === 0 ? <p className="text-sm text-secondary">No transfers yet.</p> : null}
      <TransferList transfers={transfers} />
    </div>
  );
}
