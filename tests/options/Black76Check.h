// An independent Black-76 for checking the simulator's figures: the price written from the textbook
// formula, the Greeks as central finite differences of that price, in the units the push server
// sends (vega per volatility point, theta per calendar day, rho per rate point).
#pragma once

#include <cmath>

struct Black76Check {
    double price, delta, gamma, vega, theta, rho;
};

inline double Black76CheckPrice(double f, double k, double t, double r, double vol, bool call) {
    auto n = [](double x) { return 0.5 * (1.0 + std::erf(x / std::sqrt(2.0))); };
    const double d1 = (std::log(f / k) + vol * vol * t / 2) / (vol * std::sqrt(t));
    const double d2 = d1 - vol * std::sqrt(t);
    const double c = std::exp(-r * t) * (f * n(d1) - k * n(d2));
    return call ? c : c - std::exp(-r * t) * (f - k); // put-call parity
}

inline Black76Check Black76CheckFigures(double f, double k, double t, double r, double vol, bool call) {
    auto p = [&](double f_, double t_, double r_, double v_) {
        return Black76CheckPrice(f_, k, t_, r_, v_, call);
    };
    const double price = p(f, t, r, vol);
    const double hf = f * 1e-4, hv = 1e-5, ht = std::min(1e-6, t / 10), hr = 1e-6;
    Black76Check c;
    c.price = price;
    c.delta = (p(f + hf, t, r, vol) - p(f - hf, t, r, vol)) / (2 * hf);
    c.gamma = (p(f + hf, t, r, vol) - 2 * price + p(f - hf, t, r, vol)) / (hf * hf);
    c.vega = (p(f, t, r, vol + hv) - p(f, t, r, vol - hv)) / (2 * hv) / 100;
    c.theta = -(p(f, t + ht, r, vol) - p(f, t - ht, r, vol)) / (2 * ht) / 365;
    c.rho = (p(f, t, r + hr, vol) - p(f, t, r - hr, vol)) / (2 * hr) / 100;
    return c;
}
