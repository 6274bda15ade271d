import { describe, expect, it } from "vitest";
import { describeSchedule, scheduleForm, scheduleText } from "./schedule";

describe("job schedules", () => {
  it.each([
    [null, "By hand only"],
    ["every 1", "Every minute"],
    ["every 15", "Every 15 minutes"],
    ["*/5 9-17 * * 1-5", "Cron: */5 9-17 * * 1-5"],
  ])("%s reads as %s and comes back the same", (schedule, text) => {
    expect(describeSchedule(schedule)).toBe(text);
    expect(scheduleText(scheduleForm(schedule))).toBe(schedule);
  });

  it("tidies the spaces of cron fields", () => {
    expect(scheduleText({ mode: "cron", minutes: 1, cron: "  0   3 * * *  " })).toBe("0 3 * * *");
  });
});
