import { describe, expect, it } from "vitest";
import { languageForPath } from "./languageForPath";

describe("languageForPath", () => {
  it.each([
    ["/srv/app/config.YML", "yaml"],
    ["/etc/hosts", "plaintext"],
    ["/etc/nginx/nginx.conf", "ini"],
    ["/home/u/.bashrc", "plaintext"],
    ["/src/main.rs", "rust"],
    ["/a.b/readme", "plaintext"],
    ["/x/index.tsx", "typescript"],
    ["/x/Dockerfile", "dockerfile"],
    ["/x/run.sh", "shell"],
  ])("%s -> %s", (path, id) => expect(languageForPath(path)).toBe(id));
});
