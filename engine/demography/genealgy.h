// Coalescent genealogies.
#pragma once

// One node of a simulated genealogy.
class TNode {};
