#include "popgen.h"

TAlleleDB PopGenetics::globalAllelicDB;

PopGenetics::~PopGenetics() {
    if (tree.num_tips > 0) TNode::hits.count = 0;
}
