// The built opener script: one self-contained file the host injects into its pages.
import { openerScript } from '../opener';
import { runPageScript } from '../opening';

runPageScript(openerScript);
