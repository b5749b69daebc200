import { Component, type ComponentChildren } from 'preact';
import type { VuntState } from '../core/store/vunt-store';
import { CrashScreen } from './crash-screen';

interface Props {
  getState: () => VuntState;
  children: ComponentChildren;
}

/** Replaces the interface with the crash screen when drawing it throws. */
export class CrashBoundary extends Component<Props, { error: unknown }> {
  override state = { error: null as unknown };

  static override getDerivedStateFromError(error: unknown) {
    return { error };
  }

  override componentDidCatch(error: unknown) {
    console.error('interface crashed', error);
  }

  override render() {
    if (this.state.error) return <CrashScreen getState={this.props.getState} />;
    return this.props.children;
  }
}
