import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The page's shape, as the core keeps its functions under 80 lines: a function (a component, a hook, a helper)
// runs at most 80 lines, blank lines and comments aside, and takes at most 20 paths (ESLint's default bound).
// A component past it is split: a page per component, state and its actions in a hook beside it.
const SHAPE = {
  "max-lines-per-function": ["error", { max: 80, skipBlankLines: true, skipComments: true }],
  complexity: ["error", 20],
};

// The page's lint: the TypeScript rules, the rules of hooks and the shape. `make test` runs it (ctest ui_lint);
// ctest ui_shape_bites shows the shape rules failing on shape-fixture/.
export default tseslint.config(
  { ignores: ["dist", "node_modules", "layers-fixture", "shape-fixture"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
  },
  // Tests are tables of cases under one describe; their length is their list of cases.
  { files: ["**/*.{ts,tsx}"], ignores: ["**/*.test.{ts,tsx}"], rules: SHAPE },
);
