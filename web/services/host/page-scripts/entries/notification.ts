// The built notification script: one self-contained file the host injects into its pages.
import { notificationScript } from '../notification';
import { runPageScript } from '../opening';

runPageScript(notificationScript);
