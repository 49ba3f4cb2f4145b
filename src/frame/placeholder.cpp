// Returns zero on each call and touches no state.
int orvnet_placeholder() { return 0; }
