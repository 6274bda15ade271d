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
  "src/apps/arkseal/DecryptTab.tsx": [145, 20],
  "src/apps/arkseal/EncryptTab.tsx": [142, 20],
  "src/apps/connectk5/tools/PasswordGeneratorTab.tsx": [174, 20],
  "src/apps/connectk5/tools/PortForwardDialog.tsx": [103, 20],
  "src/apps/connectk5/tools/PortForwardingTab.tsx": [144, 20],
  "src/apps/connectk5/tools/SshKeyGenTab.tsx": [227, 20],
  "src/apps/connectk5/workspace/PaneArea.tsx": [92, 20],
  "src/apps/connectk5/workspace/WorkspaceView.tsx": [157, 23],
  "src/apps/connectk5/workspace/restore.ts": [80, 25],
  "src/apps/transferk5/CompareSyncView.tsx": [161, 20],
  "src/apps/transferk5/FolderPicker.tsx": [95, 20],
  "src/apps/vaultk5/ProjectDialog.tsx": [125, 20],
  "src/apps/vaultk5/VaultApp.tsx": [127, 20],
  "src/apps/vaultk5/VaultSidebar.tsx": [206, 20],
  "src/apps/vaultk5/VaultWorkspace.tsx": [161, 20],
  "src/apps/vaultk5/items/ItemList.tsx": [143, 20],
  "src/apps/vaultk5/items/NoteEditor.tsx": [134, 20],
  "src/apps/vaultk5/items/NotesList.tsx": [112, 20],
  "src/apps/vaultk5/items/ProjectDashboard.tsx": [157, 20],
  "src/apps/vaultk5/items/VaultItemDialog.tsx": [126, 20],
  "src/apps/workerk5/HistoryTab.tsx": [105, 20],
  "src/apps/workerk5/JobDialog.tsx": [87, 20],
  "src/apps/workerk5/JobsTab.tsx": [151, 20],
  "src/apps/workerk5/RunTab.tsx": [179, 31],
  "src/apps/workerk5/RunView.tsx": [89, 20],
  "src/layout/ExternalFilesPanel.tsx": [166, 20],
  "src/layout/Navbar.tsx": [112, 20],
  "src/lib/treeKeyboard.ts": [80, 21],
  "src/screens/login/LoginScreen.tsx": [161, 20],
  "src/screens/setup/CreateProfileForm.tsx": [95, 20],
  "src/screens/setup/WelcomeTour.tsx": [82, 20],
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
