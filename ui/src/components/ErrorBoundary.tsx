import { Component, type ErrorInfo, type ReactNode } from "react";
import { RefreshCw, RotateCcw, TriangleAlert } from "lucide-react";

interface Props {
  children: ReactNode;
}

interface State {
  error: Error | null;
  componentStack: string;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, componentStack: "" };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(_error: unknown, info: ErrorInfo) {
    this.setState({ componentStack: info.componentStack ?? "" });
  }

  render() {
    const { error, componentStack } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="flex h-full w-full items-center justify-center bg-secondary p-8" role="alert">
        <div className="w-full max-w-xl rounded-2xl border border-default bg-primary p-8 shadow-theme-lg">
          <div className="mb-6 flex items-center gap-4">
            <div className="flex h-12 w-12 items-center justify-center rounded-xl bg-red-500/10 text-red-500">
              <TriangleAlert size={24} />
            </div>
            <div>
              <h1 className="text-xl font-semibold text-primary">Something went wrong</h1>
              <p className="text-sm text-secondary">The application encountered an unexpected error</p>
            </div>
          </div>
          <p className="mb-1 text-xs font-medium tracking-wide text-tertiary uppercase">Error Message:</p>
          <pre className="mb-4 rounded-lg bg-red-500/10 p-3 font-mono text-sm break-words whitespace-pre-wrap text-red-600 dark:text-red-400">
            {error.message}
          </pre>
          <details className="mb-6 text-sm text-secondary">
            <summary className="cursor-pointer select-none">Stack Trace</summary>
            <pre className="scrollbar-thin mt-2 max-h-48 overflow-auto rounded-lg bg-tertiary p-3 font-mono text-xs whitespace-pre-wrap">
              {componentStack}
            </pre>
          </details>
          <div className="flex gap-3">
            <button
              type="button"
              onClick={() => this.setState({ error: null, componentStack: "" })}
              className="flex items-center gap-2 rounded-lg bg-accent px-4 py-2 text-sm font-medium text-white hover:bg-accent-hover"
            >
              <RotateCcw size={16} /> Try Again
            </button>
            <button
              type="button"
              onClick={() => window.location.reload()}
              className="flex items-center gap-2 rounded-lg border border-default px-4 py-2 text-sm font-medium text-primary hover:bg-hover"
            >
              <RefreshCw size={16} /> Reload Application
            </button>
          </div>
        </div>
      </div>
    );
  }
}
