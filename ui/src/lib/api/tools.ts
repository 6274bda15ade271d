// Generators and the desktop's link opener.
import { invoke } from "../bridge";
import type { PasswordOptions, SshKeyGenOptions } from "../contract/records";

export const tools = {
  generatePassword: (options: PasswordOptions) => invoke("password_generate", { options }),
  generateSshKey: (options: SshKeyGenOptions) => invoke("ssh_keygen_generate", { options }),
  openUrl: (url: string) => invoke("open_url", { url }),
};
