import { profiles } from "./api/profiles";
import type { ProfileMetadata } from "./contract/records";

export type { ProfileMetadata };

function usedAt(profile: ProfileMetadata): number {
  const time = Date.parse(profile.lastUsedAt);
  return Number.isNaN(time) ? 0 : time;
}

// Newest first, by the last-used time read as a date.
export function sortProfiles(profiles: ProfileMetadata[]): ProfileMetadata[] {
  return [...profiles].sort((a, b) => usedAt(b) - usedAt(a));
}

export async function fetchProfiles(): Promise<ProfileMetadata[]> {
  return sortProfiles(await profiles.list());
}

export function lastUsedText(profile: ProfileMetadata, index: number): string {
  if (index === 0) return "Last used: Recently";
  const time = usedAt(profile);
  return `Last used: ${time ? new Date(time).toLocaleDateString() : "Unknown"}`;
}

// The phrase a user types to confirm a destructive profile action; matched without regard to case, nothing else.
export function confirmationPhrase(action: "remove" | "reset", displayName: string): string {
  return `yes i like to ${action} ${displayName}`;
}

export function phraseMatches(typed: string, phrase: string): boolean {
  return typed.toLowerCase() === phrase.toLowerCase();
}
