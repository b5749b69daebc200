// The built dialog script: one self-contained file the host injects into its pages.
import { dialogScript } from '../dialog';
import { runPageScript } from '../opening';

runPageScript(dialogScript);
