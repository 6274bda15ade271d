import { Lock } from "lucide-react";
import { primaryButton } from "../../components/ui";

// The vault with no workspace open; with no project at all it offers to create the first.
export function VaultWelcome({ noProjects, onCreate }: { noProjects: boolean; onCreate: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
      <Lock size={44} className="text-tertiary" />
      <h1 className="text-xl font-bold text-primary">VaultK5 - Secure Knowledgebase</h1>
      {noProjects ? (
        <>
          <p className="text-sm text-secondary">Create your first project to get started</p>
          <button type="button" onClick={onCreate} className={primaryButton}>
            Create Your First Project
          </button>
        </>
      ) : (
        <p className="text-sm text-secondary">Select or open a project from the sidebar</p>
      )}
    </div>
  );
}
