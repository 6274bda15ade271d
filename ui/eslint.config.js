import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The page's lint: the TypeScript rules and the rules of hooks. `make test` runs it (ctest ui_lint).
export default tseslint.config(
  { ignores: ["dist", "node_modules", "layers-fixture"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
  },
);
