// Coalescent genealogies.
#pragma once

// One node of a simulated genealogy.
class TNode {};

// The coalescent simulator of a sample set; it holds no genealogy until the
// simulations are built.
class TTree {
  public:
    bool empty() const { return true; }
};
