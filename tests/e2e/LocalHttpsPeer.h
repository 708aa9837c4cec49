// A local https peer for end-to-end tests: one thread serving 127.0.0.1 over TLS with a test certificate
// (its own authority, valid 2000-2099, for the address 127.0.0.1 only). It records each request and answers
// every request with the page given (or the local centre's own pages). The test adds the certificate to the process's trusted authorities, as a
// host that trusts the peer's authority would have it.
#pragma once

#include "../../sim/centrepeer/CentrePeer.h"

#include <QByteArray>
#include <QSslCertificate>

#include <string>
#include <vector>

namespace e2e {

inline const char kLocalHttpsCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDCjCCAfKgAwIBAgIBATANBgkqhkiG9w0BAQsFADAUMRIwEAYDVQQDDAkxMjcu\n"
    "MC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEwMDAwMDBaMBQxEjAQBgNV\n"
    "BAMMCTEyNy4wLjAuMTCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBAOKq\n"
    "ADIXdpIZLHRr3YEJtM2vSgFeooIq9q8c34ibogjCguunHPxNqYWncAtIGpYF1juy\n"
    "m6gQR6UuT6PPftT9hXyYqeYP6C83tW2mlbGXIIX6bULiH8KEqazVXYUZCUum2Rav\n"
    "QVbleXv8usAIFdx9I5GOMA7uo7rgXiO5GctDRG+dFVez6jDBsDU3CdN8hG02zcpP\n"
    "5Qiy4xF+th8rkC/iM7L+ok5jfJ0tt2OX45C9Vp62mfTt/2Y9aRQpMlWCyl2WjCOw\n"
    "up/TAyxkU5XDQ9fT0f17HViw7g2nFaQMEulzR35/sZ9Fggcx5zNttGt+HJzOt/Az\n"
    "X1Uf7ej7F4Uin2jEI70CAwEAAaNlMGMwDwYDVR0TAQH/BAUwAwEB/zAPBgNVHREE\n"
    "CDAGhwR/AAABMAsGA1UdDwQEAwICpDATBgNVHSUEDDAKBggrBgEFBQcDATAdBgNV\n"
    "HQ4EFgQUONYpHBCTgY/I0T2xwKXhezk6ddgwDQYJKoZIhvcNAQELBQADggEBAIu9\n"
    "rYbcEU3GHHCmjE/brxTqX4cUu+q+x6TsFTx57AyJU18wccdbelDRlE08TAbCR839\n"
    "aUmOvBpqg8qKHeWJAoyUM8KDD3sJbQC6JO0tp0Oa5d6iPOvMi7WvKt+17ELLO6Kf\n"
    "hdIG3Xmgx6Obi7t3dVKPKDUN4AUYp1dRIDvGtZL1TofdhXvp0mCKJrEoozUvQPOp\n"
    "xIZzC9AzMoslFRNtxTW9e/8pi9PbMzNf0HH14/KGMQdllGyg0yl73y76lcDGZtsh\n"
    "33I51bqfIZIrJa59Tzfh6HyVTnasSZVJRoOowuoi9LZ3ivlzTnNlMliAFxD1ScOL\n"
    "3BcBEaBGQnwKZnk+fH4=\n"
    "-----END CERTIFICATE-----\n";

inline const char kLocalHttpsKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvgIBADANBgkqhkiG9w0BAQEFAASCBKgwggSkAgEAAoIBAQDiqgAyF3aSGSx0\n"
    "a92BCbTNr0oBXqKCKvavHN+Im6IIwoLrpxz8TamFp3ALSBqWBdY7spuoEEelLk+j\n"
    "z37U/YV8mKnmD+gvN7VtppWxlyCF+m1C4h/ChKms1V2FGQlLptkWr0FW5Xl7/LrA\n"
    "CBXcfSORjjAO7qO64F4juRnLQ0RvnRVXs+owwbA1NwnTfIRtNs3KT+UIsuMRfrYf\n"
    "K5Av4jOy/qJOY3ydLbdjl+OQvVaetpn07f9mPWkUKTJVgspdlowjsLqf0wMsZFOV\n"
    "w0PX09H9ex1YsO4NpxWkDBLpc0d+f7GfRYIHMeczbbRrfhyczrfwM19VH+3o+xeF\n"
    "Ip9oxCO9AgMBAAECggEAAbBLCpR+q2V5HY/tKUgxeuPOrRZvpwEbb+AK8UlZim+q\n"
    "iodm8aFBfU+rR8Y8fngiKbUxsC2Y3wvqh3mlBAC0hSJdB6wAKpPja+L1FArgcOcV\n"
    "98zX+DrFSdaYGQT/+vqN/PuGxNc2UbxnBsW4pfkfsfapeH8CJMMFqIX5QXipkpxJ\n"
    "I4VsBnDmyycRYtz5zHfjqfO1Anz0NaAZRyTC3n7bTCzOn3SsDvckmPmLB5xpc+0z\n"
    "wuZdFUFdg3mu2Eh/Y/BCL2Xi/VqbW1pSInAEdAFc47jz4hCbvPxBXX3aU5tOiOuJ\n"
    "JzsFRcTHjgmnrH7SnoZHj7Ocevu13vaOKFnWQTSSAQKBgQD+DBPrxvxf2tNI60/E\n"
    "L1mtTgi1vQVeQrQlxnh2KCBrPtHuNLG4moh3Ow7nz/Dvc8aPTRp4y21LIfkLpYj9\n"
    "YUtbxmNV7fij4O0D/Bbeium7g0saPUSkPW9moo6JtHi4Xys04BcJEH0YIRaLcEFc\n"
    "k17Xr5Cq8Wh7Izu4DE8V8SMNvQKBgQDkaAmey9t5e+NGQHbbiSLsZg/jj1WXYS1y\n"
    "/Q3Nec9C/1O9iApeWdblprEXdhz75cbqOac6xyUtoNCwE8+Ad9MN8HfKjJNY5Jsa\n"
    "PwRobzkNpnHCWB4i9uO9S5FLGJhvzmqZ+BxAL2/Sccm+mKqqnqjZ1uTvlptXrcxq\n"
    "7NXXTo/OAQKBgDpa7+CC7snd7Bad5s67ya+jcyC78JW8YMEkm9sYUIoR/grnk8NB\n"
    "zAMHT98zxrZaM8wK+/+vSsWtYhWoypTZWoQUSBEe/rQ2IHt/1oj8A8CM4h1+4VuQ\n"
    "uRwsTu2WxPwk8DnPF7t/TBzUzObuvDTVrT2CGIsLtOJEL52RRkFWCKVJAoGBAN9X\n"
    "rDCO/qmoLvD/EDpTusaWdmr6OaOw7pRGRjzqI3VL3kKyyBDCoJQnj3t1j5nxcbSP\n"
    "c6rSGNSpL+c9N+ZTRRmYTkrNcze1MsVTYagNOijS3OJA8BcYfFEZl5VrE4Qgv7SX\n"
    "HGjW+e06PyAUgK4ePtXkgDCXgIcX94+GzwOeWpgBAoGBAOqbtKmymn/GDoZFtDQn\n"
    "MEtpvKGlP+XqjFT2D6yz9/s+ll2cxZGycDQRh+MYwFh3I0bcxPBSxxlv0VvzuSce\n"
    "ZiddkGof767BUiQlKiO0MD1aWOiQV8tc15haipZlUEQGeB7tKI4OCEXpyZ9TLqJj\n"
    "US15q5fjKjl9R/FbfO6fEZMs\n"
    "-----END PRIVATE KEY-----\n";

class LocalHttpsPeer {
public:
    using Request = sim::CentrePeer::Request;

    // page: the answer to every request; empty: the local centre's own pages.
    explicit LocalHttpsPeer(std::string page = std::string())
        : peer_(QByteArray(kLocalHttpsCertificate), QByteArray(kLocalHttpsKey), std::move(page)) {
        peer_.Start(0);
    }
    int Port() const { return peer_.Port(); }
    static QSslCertificate Certificate() { return QSslCertificate(QByteArray(kLocalHttpsCertificate)); }
    std::vector<Request> Requests() const { return peer_.Requests(); }

private:
    sim::CentrePeer peer_;
};

} // namespace e2e
