// Bond, contract and expiry functions (bodies follow).
#include "IndexBodies.h"

INDEX_BODY(FnBondsInfo) {
    return 0.0;
}
INDEX_BODY(FnBondsInfo2) {
    return 0.0;
}
INDEX_BODY(FnBondYield) {
    return 0.0;
}
INDEX_BODY(FnDaysToExpired) {
    return 0.0;
}
INDEX_BODY(FnExpireDate) {
    return 0.0;
}
INDEX_BODY(FnHisExpDate) {
    return 0.0;
}
INDEX_BODY(FnHisExpDays) {
    return 0.0;
}
