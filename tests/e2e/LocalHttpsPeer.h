// A local https peer for end-to-end tests: one thread serving 127.0.0.1 over TLS with a test certificate
// (self-signed, valid 2000-2099, for the address 127.0.0.1 only; a second one of the same kind stands for
// a peer that is not the one trusted). It records each request and answers as the local centre does. A
// test names the certificate where the program takes it as the centre's.
#pragma once

#include "../../sim/centrepeer/CentrePeer.h"

#include <QByteArray>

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

// Another self-signed certificate for 127.0.0.1 (valid 2000-2099) and its key.
inline const char kOtherHttpsCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIC2zCCAcOgAwIBAgIBAjANBgkqhkiG9w0BAQsFADAUMRIwEAYDVQQDDAkxMjcu\n"
    "MC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEwMDAwMDBaMBQxEjAQBgNV\n"
    "BAMMCTEyNy4wLjAuMTCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBANCs\n"
    "LdyxDo8sy2r1CoEemACt/mKyT0jBY33E73KpR9Z9wALoW866BbJDgYS74gCl3jnQ\n"
    "xZroimjnh5eawnLQ8t09U7Df62T2nREi4ilQYGq3J0ZMO8hBFuWBjq5oZGAuiOyc\n"
    "fCELRbRIsZKJUZvGZijbGCVkDzzbxsmUsi0+2EgN2ky5QWsYX9MZkx4p1VQUwzSY\n"
    "JUPAtTdkTu6eI3h+N+Sg7/ueL+pDpAFARQymK481PKLQNAIvE8sprCTiymqVe2zE\n"
    "OgzL/UmPnIa1XoVd7g7T04dhDyCwoJ1fRUQ3dzylpq/btqWbZ22079SGM0DRfbpI\n"
    "X4e6JbzEf4rDoqccIS0CAwEAAaM2MDQwDAYDVR0TAQH/BAIwADAPBgNVHREECDAG\n"
    "hwR/AAABMBMGA1UdJQQMMAoGCCsGAQUFBwMBMA0GCSqGSIb3DQEBCwUAA4IBAQCa\n"
    "oyeyvLXsHYuhQpvSyaKFO5k7m18B6LUrDsJn5coWJaPyn/flSNv5ed6FXCzL93WR\n"
    "dOmdNGebf9h8FtHK9MaxAnzlU2+wpirEE9xc91rY6h5CAM5uwfifC2WZqmauYb1C\n"
    "7z8siNZMuQzln4W3IiYi7Z54dtPs/XVx1xi9QtJN16XAy6TybdXjyFD/x79UlRK+\n"
    "uMKaKhi8SMoMWTFaarEQhC8R7u0ceYFbjSSNXIOCqThjL5uQzkJCF+MeZu7JppVU\n"
    "zfQWwBXpdGQ2PeJAOj3i9Mqwbd/NgDOM9nB7OCRyJkXANO2U1MKRS4ob+PmjUNzX\n"
    "XJ/2c9Np/K3eisToBD9o\n"
    "-----END CERTIFICATE-----\n";

inline const char kOtherHttpsKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvgIBADANBgkqhkiG9w0BAQEFAASCBKgwggSkAgEAAoIBAQDQrC3csQ6PLMtq\n"
    "9QqBHpgArf5isk9IwWN9xO9yqUfWfcAC6FvOugWyQ4GEu+IApd450MWa6Ipo54eX\n"
    "msJy0PLdPVOw3+tk9p0RIuIpUGBqtydGTDvIQRblgY6uaGRgLojsnHwhC0W0SLGS\n"
    "iVGbxmYo2xglZA8828bJlLItPthIDdpMuUFrGF/TGZMeKdVUFMM0mCVDwLU3ZE7u\n"
    "niN4fjfkoO/7ni/qQ6QBQEUMpiuPNTyi0DQCLxPLKawk4spqlXtsxDoMy/1Jj5yG\n"
    "tV6FXe4O09OHYQ8gsKCdX0VEN3c8paav27alm2dttO/UhjNA0X26SF+HuiW8xH+K\n"
    "w6KnHCEtAgMBAAECggEABsazPeQ8AkyPQHu7lGzPZ8+T9VWFUJStwT2eFEhIo7+f\n"
    "9sLf3wCDGIJWWDPtB14GL4ocLfHDiNuNN3rtjzfszbVk8ddGTW2FX93qSogofAlS\n"
    "4QFZvEuCIwAdh4QD+mxDGFfj31jT3HezLdHVZhcVEITo2FH9qAQaWkfAr3UdJd3K\n"
    "SE7873DN/KErB8uqiXeOMlIacpL2/ZCOHzVrRZBjiKaTDbL4WwyCA+g+l8unNbT5\n"
    "YHx3JyzTK3u2k0FmIl/Btp7Kvj0nYATqOLpcSP4Hnse5yah+JWV/v9X4oK3BBdsK\n"
    "4ZDy25lr9zuL7wHJGp/F24HlhqgRPQmfTl34hGlyewKBgQDn5r8VjM/O12HbuaCu\n"
    "F0ze7+Xf0RYLm+nzyCIUiHewRvihjl9WtzG0sidhNlpKxI9RsNkjWp/FfC5HQCf5\n"
    "LZ8YyVc6Nxy5EkwvC2rONqz3kposj5k+TKinSMhTKO4/9i76TU8UEV7JHdzf786j\n"
    "e7LP0B+GH3pQsOESB14DNfuO0wKBgQDmW3q2ogdba+QGRKKI6wL+xHMlbdhyFt8O\n"
    "u80jFqPHYrOhGBiwf6bjSkEbfLCZ9PLQXZWsJ34Fy8IbvXUukkg7qKNEZaVJ44u7\n"
    "39MsSGXymUEFnGz1jOvokdTcLOxEQOb6GaIYnoIULceuti2S9/UuWiPpzPEnfleg\n"
    "wjdDsZuP/wKBgQDTyBQcDyO850/0RTsrohXOx1GsrBsw8OugedY94D9GGhp4GDiT\n"
    "Tewz9DsoeWXOQGIOna4/rkSZKwZshXe8BWD1VvK1NJ2jmsU+dXPN7XrbAeSQ63ds\n"
    "wL+JPlvMLmYevao7ZpzgW9ivXPlY/X0+Kfqr9IrFhzvCMzboqxe9YPBihwKBgF22\n"
    "/bdrN58Dx6KdLZqSMYfAGDAz/gh8MYbm9E/AGCU3jGiPSwwTAqwZO1+ZXKdltZr7\n"
    "V7bP4j8tY+yxKQknTeendbSPvazPu7tVFa5ATeliW8eSmelTyW22Vmi0hfJGjTFW\n"
    "WFG3uqfG8COtzeCqq76NwWqOi9VLWw71tFH/4Y+1AoGBAOZY7dxMyUm0iIcS6e9Y\n"
    "h22394Bs662g7TKOxO20t/UbvLbvOXFsBk0QKKonfoGv27oej647r20911fiOQxC\n"
    "VWTFXznH0jWd1gYUVFVqNu2003TSHkbJbFYxv2Rrw5gInqiXqI5KlFT6uOuB8B+P\n"
    "0PceSl2S7wbvvFgpR5t7sEgK\n"
    "-----END PRIVATE KEY-----\n";

class LocalHttpsPeer {
public:
    using Request = sim::CentrePeer::Request;

    enum class Identity { Local, Other };

    // identity: which of the two certificates the peer shows.
    explicit LocalHttpsPeer(Identity identity = Identity::Local)
        : peer_(QByteArray(identity == Identity::Local ? kLocalHttpsCertificate : kOtherHttpsCertificate),
                QByteArray(identity == Identity::Local ? kLocalHttpsKey : kOtherHttpsKey)) {
        peer_.Start(0);
    }
    int Port() const { return peer_.Port(); }
    std::vector<Request> Requests() const { return peer_.Requests(); }

private:
    sim::CentrePeer peer_;
};

} // namespace e2e
