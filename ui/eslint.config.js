import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The page's shape, as the core keeps its functions under 80 lines: a function (a component, a hook, a helper)
// runs at most 80 lines, blank lines and comments aside, and takes at most 20 paths (ESLint's default bound).
// A component past it is split: a page per component, state and its actions in a hook beside it.
const SHAPE = { lines: 80, complexity: 20 };
const shape = ([lines, complexity]) => ({
  "max-lines-per-function": ["error", { max: lines, skipBlankLines: true, skipComments: true }],
  complexity: ["error", complexity],
});

// Files whose longest function is not yet split, each held to the size it has now so it can only shrink:
// [lines, complexity]. Splitting one takes it off this list.
const NOT_YET_SPLIT = {
  "src/apps/connectk5/ConnectSidebar.tsx": [151, 20],
  "src/apps/connectk5/ServerInfoDialog.tsx": [122, 20],
  "src/apps/connectk5/SshConfigImportDialog.tsx": [156, 20],
  "src/apps/connectk5/ToolImportDialog.tsx": [129, 20],
  "src/apps/connectk5/editor/MonacoEditor.tsx": [134, 20],
  "src/apps/connectk5/insights/InsightsDashboard.tsx": [122, 20],
  "src/apps/connectk5/insights/MetricsCharts.tsx": [96, 20],
  "src/apps/connectk5/insights/ServicesTab.tsx": [164, 20],
  "src/apps/connectk5/insights/useInsights.ts": [97, 20],
  "src/apps/connectk5/palette/CommandPalette.tsx": [90, 20],
  "src/apps/connectk5/palette/QuickConnectDialog.tsx": [97, 28],
  "src/apps/connectk5/terminal/writeScheduler.ts": [131, 20],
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
  { files: ["**/*.{ts,tsx}"], ignores: ["**/*.test.{ts,tsx}"], rules: shape([SHAPE.lines, SHAPE.complexity]) },
  ...Object.entries(NOT_YET_SPLIT).map(([file, limits]) => ({ files: [file], rules: shape(limits) })),
);
