import { useState } from "react";
import {
  ArrowLeft,
  ArrowRight,
  Code,
  FolderTree,
  Gauge,
  KeyRound,
  Layers,
  LayoutGrid,
  LockKeyhole,
  Palette,
  Rocket,
  ShieldCheck,
  SquareTerminal,
  Timer,
  Zap,
  Columns2,
  type LucideIcon,
} from "lucide-react";
import { primaryButton } from "../../components/ui";
import { EntryCard } from "../EntryBackdrop";

interface Feature {
  icon: LucideIcon;
  title: string;
  text: string;
}

interface Slide {
  icon: LucideIcon;
  title: string;
  description: string;
  features: Feature[];
}

const SLIDES: Slide[] = [
  { icon: Rocket, title: "Welcome to K5-WorkSpace", description: "Unified Developer Workspace", features: [] },
  {
    icon: LayoutGrid,
    title: "Core Features",
    description: "Everything you need to manage your servers in one place.",
    features: [
      {
        icon: SquareTerminal,
        title: "SSH Terminal",
        text: "Connect to your servers through a fast, integrated SSH terminal without leaving the application.",
      },
      {
        icon: Columns2,
        title: "Dual Pane File Manager",
        text: "Browse, transfer, and manage remote files efficiently with a familiar dual-pane workflow.",
      },
      {
        icon: Gauge,
        title: "Server Monitoring",
        text: "Keep an eye on server health and resource usage from a centralized monitoring experience.",
      },
      {
        icon: Code,
        title: "External Code Editor Support",
        text: "Open and edit remote files using your preferred external code editor while working with your servers.",
      },
    ],
  },
  {
    icon: FolderTree,
    title: "Organization & Workspace",
    description: "Built for teams managing multiple environments.",
    features: [
      {
        icon: FolderTree,
        title: "Smart Organization",
        text: "Organize servers into folders, quickly search your server fleet, and use context menus for rapid access to everything you manage.",
      },
      {
        icon: Layers,
        title: "Multi-Session Workspace",
        text: "Open multiple SSH sessions simultaneously and switch between servers instantly without losing context.",
      },
    ],
  },
  {
    icon: Zap,
    title: "Customization & Performance",
    description: "Tailor the experience to your workflow.",
    features: [
      {
        icon: Zap,
        title: "High Performance",
        text: "Native desktop performance with optimized initialization and instant search across all your servers.",
      },
      {
        icon: Palette,
        title: "Fully Customizable",
        text: "Customize your workspace with Dark/Light themes, 9 accent colors, adjustable zoom, and flexible layouts.",
      },
    ],
  },
  {
    icon: ShieldCheck,
    title: "Security First",
    description: "Your credentials and data are protected by industry-standard security.",
    features: [
      {
        icon: KeyRound,
        title: "Master Password",
        text: "A single master password protects all stored credentials and session data.",
      },
      {
        icon: LockKeyhole,
        title: "AES-256 Encryption",
        text: "All stored sensitive data is encrypted at rest using industry-standard AES-256 encryption.",
      },
      {
        icon: Timer,
        title: "Auto-Lock",
        text: "Configurable inactivity timeout automatically locks the application when it has been idle.",
      },
    ],
  },
];

export function WelcomeTour({ onComplete }: { onComplete: () => void }) {
  const [at, setAt] = useState(0);
  const slide = SLIDES[at];
  const last = at === SLIDES.length - 1;
  const Icon = slide.icon;

  return (
    <EntryCard padded={false} className="flex max-w-[48rem] flex-col">
      <div className="flex items-center justify-between border-b border-default px-8 py-4">
        <span className="text-xs font-medium tracking-wide text-tertiary uppercase">
          Step {at + 1} of {SLIDES.length}
        </span>
        {!last && (
          <button type="button" onClick={onComplete} className="text-sm font-medium text-secondary hover:text-accent">
            Skip Intro
          </button>
        )}
      </div>

      <div key={at} className="animate-fade-in px-8 py-8">
        <div className="mb-6 flex flex-col items-center text-center">
          {at === 0 ? (
            <img src="/logo.svg" alt="" className="mb-5 h-24 w-24 drop-shadow-xl" draggable={false} />
          ) : (
            <div className="mb-5 flex h-16 w-16 items-center justify-center rounded-2xl bg-accent-light text-accent shadow-glow">
              <Icon size={32} />
            </div>
          )}
          <h1 className="text-3xl font-bold tracking-tight text-primary">{slide.title}</h1>
          <p className="mt-2 text-base text-secondary">{slide.description}</p>
        </div>
        {slide.features.length > 0 && (
          <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
            {slide.features.map(({ icon: FeatureIcon, title, text }) => (
              <div key={title} className="flex gap-3 rounded-xl border border-default bg-secondary p-4">
                <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-accent-light text-accent">
                  <FeatureIcon size={18} />
                </div>
                <div>
                  <h2 className="text-sm font-semibold text-primary">{title}</h2>
                  <p className="mt-1 text-sm leading-relaxed text-secondary">{text}</p>
                </div>
              </div>
            ))}
          </div>
        )}
      </div>

      <div className="flex items-center justify-between border-t border-default px-8 py-4">
        <div className="w-24">
          {at > 0 && (
            <button
              type="button"
              onClick={() => setAt(at - 1)}
              className="flex items-center gap-1.5 text-sm font-medium text-secondary hover:text-primary"
            >
              <ArrowLeft size={16} /> Back
            </button>
          )}
        </div>
        <div className="flex items-center gap-2">
          {SLIDES.map((_, index) => (
            <button
              key={index}
              type="button"
              aria-label={`Go to slide ${index + 1}`}
              onClick={() => setAt(index)}
              className={`h-2 rounded-full transition-all ${index === at ? "w-6 bg-accent" : "w-2 bg-active hover:bg-hover"}`}
            />
          ))}
        </div>
        <div className="flex w-24 justify-end">
          <button
            type="button"
            onClick={() => (last ? onComplete() : setAt(at + 1))}
            className={`${primaryButton} py-2`}
          >
            {last ? "Get Started" : "Next"}
            {!last && <ArrowRight size={16} />}
          </button>
        </div>
      </div>
    </EntryCard>
  );
}
