// A job's schedule as the core reads it: "every N" (minutes), five cron fields, or none (by hand only).
export type ScheduleMode = "none" | "every" | "cron";

export interface ScheduleForm {
  mode: ScheduleMode;
  minutes: number;
  cron: string;
}

export function scheduleForm(schedule: string | null): ScheduleForm {
  const every = schedule?.match(/^every\s+(\d+)$/);
  if (every) return { mode: "every", minutes: Number(every[1]), cron: "0 * * * *" };
  if (schedule) return { mode: "cron", minutes: 60, cron: schedule };
  return { mode: "none", minutes: 60, cron: "0 * * * *" };
}

export function scheduleText(form: ScheduleForm): string | null {
  if (form.mode === "every") return `every ${form.minutes}`;
  if (form.mode === "cron") return form.cron.trim().replace(/\s+/g, " ");
  return null;
}

export function describeSchedule(schedule: string | null): string {
  const form = scheduleForm(schedule);
  if (form.mode === "none") return "By hand only";
  if (form.mode === "every") return form.minutes === 1 ? "Every minute" : `Every ${form.minutes} minutes`;
  return `Cron: ${form.cron}`;
}
