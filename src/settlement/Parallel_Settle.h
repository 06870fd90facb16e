// SPDX-License-Identifier: Apache-2.0
// Transfer settlement of list T on the worker pool: the same totals, counts, ledger and stderr
// lines as the walk over the whole list one group after the other (Settle_Groups), and the same
// failure.
#pragma once

// Settles every card group of list T into the totals, Counts, Group_Ledger and stderr. The list
// is cut into tasks of whole groups at its runs; each task settles its groups into figures of its
// own, which the calling thread then takes in task order. A task whose figures could leave the
// 64-bit range on the way, or that met a share out of that range, is settled again by the
// walk from the figures before it, which fails exactly where a walk over the whole list fails. On
// one piece (One_Piece) the whole list is that walk.
void Parallel_Settle_Groups();
