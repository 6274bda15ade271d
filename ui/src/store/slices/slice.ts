import type { StateCreator } from "zustand";
import type { AppStore } from "../appStore";

// A part of the one store; its actions may read and set the whole.
export type Slice<T> = StateCreator<AppStore, [], [], T>;
