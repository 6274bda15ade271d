// The "Compare & Sync" section of Transfer-K5: folders compared and brought in step, their copies run as
// queue entries.
export function CompareSyncView() {
  return (
    <div className="p-6 text-sm text-secondary" data-compare-sync>
      Compare two folders and bring them in step.
    </div>
  );
}
