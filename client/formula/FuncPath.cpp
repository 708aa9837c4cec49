// Parabolic stop, zigzag and signal shaping (bodies follow).
#include "IndexBodies.h"

INDEX_BODY(FnSar) {
    return 0.0;
}
INDEX_BODY(FnSarXemo) {
    return 0.0;
}
INDEX_BODY(FnZig) {
    return 0.0;
}
INDEX_BODY(FnBackSet) {
    return 0.0;
}
INDEX_BODY(FnFilter) {
    return 0.0;
}
