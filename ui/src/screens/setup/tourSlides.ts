// What the first-run tour shows, slide by slide.
import {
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

export interface Feature {
  icon: LucideIcon;
  title: string;
  text: string;
}

export interface Slide {
  icon: LucideIcon;
  title: string;
  description: string;
  features: Feature[];
}

export const SLIDES: Slide[] = [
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
