// Dense primal-dual interior-point method (Mehrotra predictor-corrector).
//
// Fixed columns are taken out, equality rows stay equations and every other
// row gets a slack with the row's limits as bounds, so all inequalities are
// simple bounds. Each iteration factors Q + D (n x n) once and the small
// Schur complement of the rows.
#include <algorithm>
#include <cmath>

#include "optimiser/qp_internal.h"

namespace merivo::qp::detail {

namespace {

// Residual and gap targets on the scaled data; the polish makes the answer exact.
constexpr double kPrimalTol = 1e-9;
constexpr double kDualTol = 1e-9;
constexpr double kGapTol = 1e-11;
constexpr double kRunaway = 1e10;
// Multipliers this large while the primal residual stands still: infeasible.
constexpr double kLargeDual = 1e6;

// Q(F,F) + D, factored either as a diagonal (LP) or by Cholesky.
class Normal {
public:
    bool factor(const MatrixXd& H, bool diagonal, const VectorXd& d, double& reg) {
        const int N = static_cast<int>(d.size());
        diagonal_ = diagonal;
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (diagonal_) {
                sq_ = (d.array() + reg).sqrt().matrix();
                if ((sq_.array() > 0).all()) return true;
            } else {
                M_ = H;
                M_.diagonal() += d + VectorXd::Constant(N, reg);
                llt_.compute(M_);
                if (llt_.info() == Eigen::Success) return true;
            }
            reg = std::max(reg * 100, 1e-12);
        }
        return false;
    }
    // L^{-1} B in place (B has N rows).
    template <class T>
    void solveL(T& B) const {
        if (diagonal_)
            B = sq_.asDiagonal().inverse() * B;
        else
            llt_.matrixL().solveInPlace(B);
    }
    template <class T>
    void solveLt(T& B) const {
        if (diagonal_)
            B = sq_.asDiagonal().inverse() * B;
        else
            llt_.matrixU().solveInPlace(B);
    }

private:
    bool diagonal_ = false;
    VectorXd sq_;
    MatrixXd M_;
    Eigen::LLT<MatrixXd> llt_;
};

double StepTo(const VectorXd& t, const VectorXd& dt, const std::vector<char>& has) {
    double a = 1.0;
    for (int i = 0; i < t.size(); ++i)
        if (has[i] && dt(i) < 0) a = std::min(a, -t(i) / dt(i));
    return a;
}

}  // namespace

IpmOutcome InteriorPoint(const Model& md, int max_iterations) {
    IpmOutcome out;
    const int n = md.n, m = md.m;

    std::vector<int> F, X;
    for (int i = 0; i < n; ++i) (md.lo(i) == md.hi(i) ? X : F).push_back(i);
    const int N = static_cast<int>(F.size());

    VectorXd xfix = VectorXd::Zero(n);
    for (int i : X) xfix(i) = md.lo(i);
    const VectorXd off = md.A * xfix;

    std::vector<int> E, I;
    for (int j = 0; j < m; ++j) {
        bool touches = false;
        for (int i : F)
            if (md.A(j, i) != 0) {
                touches = true;
                break;
            }
        if (!touches) continue;  // constant over the free columns: presolve judged it
        if (md.rlo(j) == md.rhi(j))
            E.push_back(j);
        else if (std::isfinite(md.rlo(j)) || std::isfinite(md.rhi(j)))
            I.push_back(j);
    }
    const int me = static_cast<int>(E.size()), mi = static_cast<int>(I.size()), mr = me + mi;
    const int nv = N + mi;

    MatrixXd Ar(mr, N);
    for (int r = 0; r < mr; ++r) {
        const int j = r < me ? E[r] : I[r - me];
        for (int k = 0; k < N; ++k) Ar(r, k) = md.A(j, F[k]);
    }
    VectorXd be(me);
    for (int r = 0; r < me; ++r) be(r) = md.rlo(E[r]) - off(E[r]);

    MatrixXd H(N, N);
    VectorXd g(N);
    for (int a = 0; a < N; ++a) {
        for (int b = 0; b < N; ++b) H(a, b) = md.Q(F[a], F[b]);
        g(a) = md.c(F[a]) + md.Q.row(F[a]).dot(xfix);
    }

    VectorXd lv(nv), uv(nv);
    for (int k = 0; k < N; ++k) {
        lv(k) = md.lo(F[k]);
        uv(k) = md.hi(F[k]);
    }
    for (int r = 0; r < mi; ++r) {
        lv(N + r) = md.rlo(I[r]) - off(I[r]);
        uv(N + r) = md.rhi(I[r]) - off(I[r]);
    }
    std::vector<char> hasL(nv), hasU(nv);
    int nc = 0;
    double bnorm = MaxAbs(be);
    for (int k = 0; k < nv; ++k) {
        hasL[k] = std::isfinite(lv(k));
        hasU[k] = std::isfinite(uv(k));
        nc += hasL[k] + hasU[k];
        if (hasL[k]) bnorm = std::max(bnorm, std::fabs(lv(k)));
        if (hasU[k]) bnorm = std::max(bnorm, std::fabs(uv(k)));
    }
    const double gnorm = MaxAbs(g);

    // Starting point: columns in the middle of their boxes, each row's slack
    // at the row's value there (pulled inside its limits), unit duals.
    VectorXd v(nv), tl = VectorXd::Zero(nv), tu = VectorXd::Zero(nv), sl = VectorXd::Zero(nv),
                    su = VectorXd::Zero(nv), y = VectorXd::Zero(mr);
    for (int k = 0; k < N; ++k) {
        if (hasL[k] && hasU[k])
            v(k) = 0.5 * (lv(k) + uv(k));
        else if (hasL[k])
            v(k) = lv(k) + 1;
        else if (hasU[k])
            v(k) = uv(k) - 1;
        else
            v(k) = 0;
    }
    if (mi) {
        const VectorXd act = Ar.bottomRows(mi) * v.head(N);
        for (int r = 0; r < mi; ++r) {
            const int k = N + r;
            if (hasL[k] && hasU[k]) {
                const double w = uv(k) - lv(k);
                v(k) = std::clamp(act(r), lv(k) + 0.1 * w, uv(k) - 0.1 * w);
            } else if (hasL[k]) {
                v(k) = std::max(act(r), lv(k) + 1);
            } else {
                v(k) = std::min(act(r), uv(k) - 1);
            }
        }
    }
    for (int k = 0; k < nv; ++k) {
        if (hasL[k]) {
            tl(k) = v(k) - lv(k);
            sl(k) = 1;
        }
        if (hasU[k]) {
            tu(k) = uv(k) - v(k);
            su(k) = 1;
        }
    }

    Normal normal;
    double reg = 1e-9;
    const double dreg = 1e-14;
    VectorXd rd(nv), rp(mr), rtl(nv), rtu(nv);
    int small_steps = 0;
    double last_step = 1;
    std::vector<double> pres_history;

    auto residuals = [&]() {
        const auto x = v.head(N);
        rd.head(N) = (md.lp ? VectorXd::Zero(N) : VectorXd(H * x)) + g - Ar.transpose() * y;
        for (int r = 0; r < mi; ++r) rd(N + r) = y(me + r);
        rd -= sl - su;
        rp = Ar * x;
        rp.head(me) -= be;
        rp.tail(mi) -= v.tail(mi);
        for (int k = 0; k < nv; ++k) {
            rtl(k) = hasL[k] ? v(k) - tl(k) - lv(k) : 0.0;
            rtu(k) = hasU[k] ? v(k) + tu(k) - uv(k) : 0.0;
        }
    };

    int it = 0;
    for (; it < max_iterations; ++it) {
        residuals();
        const double mu = nc ? (tl.dot(sl) + tu.dot(su)) / nc : 0.0;
        const double pres = std::max({MaxAbs(rp), MaxAbs(rtl), MaxAbs(rtu)}) / (1 + bnorm);
        const double dres = MaxAbs(rd) / (1 + gnorm);
        if (!std::isfinite(pres) || !std::isfinite(dres) || !std::isfinite(mu)) {
            out.diverged = true;
            break;
        }
        if (pres <= kPrimalTol && dres <= kDualTol && mu <= kGapTol) {
            out.converged = true;
            break;
        }
        // Complementarity gone but residuals held above their targets by
        // rounding: nothing more to gain here; the polish decides.
        if (mu <= 1e-3 * kGapTol) {
            out.converged = pres <= 1e3 * kPrimalTol && dres <= 1e3 * kDualTol;
            break;
        }
        const double dmax = std::max({MaxAbs(y), MaxAbs(sl), MaxAbs(su)});
        pres_history.push_back(pres);
        const bool stuck = it >= 15 && pres > 0.5 * pres_history[it - 10] && pres > 1e3 * kPrimalTol;
        if (dmax > kRunaway || MaxAbs(v) > kRunaway || (stuck && dmax > kLargeDual)) {
            out.diverged = true;
            break;
        }

        VectorXd D = VectorXd::Zero(nv);
        for (int k = 0; k < nv; ++k) {
            if (hasL[k]) D(k) += sl(k) / tl(k);
            if (hasU[k]) D(k) += su(k) / tu(k);
        }
        if (!normal.factor(H, md.lp, D.head(N), reg)) break;
        VectorXd Ms = D.tail(mi).array() + reg;
        MatrixXd W = Ar.transpose();
        normal.solveL(W);
        MatrixXd K = W.transpose() * W;
        for (int r = 0; r < mi; ++r) K(me + r, me + r) += 1.0 / Ms(r);
        // K is small (one row and column per row) but near the end badly
        // conditioned, and singular for dependent rows: a fully pivoted LU of
        // a slightly shifted K, refined against K itself.
        Eigen::FullPivLU<MatrixXd> kf;
        if (mr) {
            kf.compute(K);
            if (!kf.isInvertible()) {
                const double kdiag = std::max(1.0, K.diagonal().maxCoeff());
                MatrixXd Ks = K;
                Ks.diagonal().array() += dreg * kdiag;
                kf.compute(Ks);
            }
        }

        // Newton direction for complementarity targets rcl, rcu.
        auto direction = [&](const VectorXd& rcl, const VectorXd& rcu, VectorXd& dv, VectorXd& dy) {
            VectorXd rhs1 = -rd;
            for (int k = 0; k < nv; ++k) {
                if (hasL[k]) rhs1(k) -= (rcl(k) + sl(k) * rtl(k)) / tl(k);
                if (hasU[k]) rhs1(k) -= (-rcu(k) + su(k) * rtu(k)) / tu(k);
            }
            VectorXd u = rhs1.head(N);
            normal.solveL(u);
            VectorXd rk = -rp - W.transpose() * u;
            for (int r = 0; r < mi; ++r) rk(me + r) += rhs1(N + r) / Ms(r);
            dy = VectorXd::Zero(mr);
            if (mr) {
                dy = kf.solve(rk);
                for (int pass = 0; pass < 3; ++pass) dy += kf.solve(rk - K * dy);  // refine (and undo a shift)
            }
            VectorXd dx = u + W * dy;
            normal.solveLt(dx);
            dv.resize(nv);
            dv.head(N) = dx;
            for (int r = 0; r < mi; ++r) dv(N + r) = (rhs1(N + r) - dy(me + r)) / Ms(r);
        };
        auto slacks = [&](const VectorXd& dv, const VectorXd& rcl, const VectorXd& rcu, VectorXd& dtl,
                          VectorXd& dtu, VectorXd& dsl, VectorXd& dsu) {
            dtl = VectorXd::Zero(nv);
            dtu = VectorXd::Zero(nv);
            dsl = VectorXd::Zero(nv);
            dsu = VectorXd::Zero(nv);
            for (int k = 0; k < nv; ++k) {
                if (hasL[k]) {
                    dtl(k) = dv(k) + rtl(k);
                    dsl(k) = (-rcl(k) - sl(k) * dtl(k)) / tl(k);
                }
                if (hasU[k]) {
                    dtu(k) = -rtu(k) - dv(k);
                    dsu(k) = (-rcu(k) - su(k) * dtu(k)) / tu(k);
                }
            }
        };

        // Predictor.
        VectorXd rcl = tl.cwiseProduct(sl), rcu = tu.cwiseProduct(su);
        VectorXd dv, dy, dtl, dtu, dsl, dsu;
        direction(rcl, rcu, dv, dy);
        slacks(dv, rcl, rcu, dtl, dtu, dsl, dsu);
        double ap = std::min(StepTo(tl, dtl, hasL), StepTo(tu, dtu, hasU));
        double ad = std::min(StepTo(sl, dsl, hasL), StepTo(su, dsu, hasU));
        if (!md.lp) ap = ad = std::min(ap, ad);
        double sigma = 0;
        if (nc) {
            const double mu_aff = ((tl + ap * dtl).dot(sl + ad * dsl) + (tu + ap * dtu).dot(su + ad * dsu)) / nc;
            sigma = std::pow(std::max(0.0, mu_aff) / std::max(mu, 1e-300), 3);
            sigma = std::min(sigma, 1.0);
            // After a blocked step, centre more: an iterate pressed against
            // the wrong bound cannot reach feasibility with mu near zero.
            if (last_step < 0.1) sigma = std::max(sigma, 0.3);
        }
        // Corrector.
        for (int k = 0; k < nv; ++k) {
            if (hasL[k]) rcl(k) += dtl(k) * dsl(k) - sigma * mu;
            if (hasU[k]) rcu(k) += dtu(k) * dsu(k) - sigma * mu;
        }
        direction(rcl, rcu, dv, dy);
        slacks(dv, rcl, rcu, dtl, dtu, dsl, dsu);
        ap = std::min(StepTo(tl, dtl, hasL), StepTo(tu, dtu, hasU));
        ad = std::min(StepTo(sl, dsl, hasL), StepTo(su, dsu, hasU));
        const double eta = std::max(0.995, 1.0 - 10 * mu);
        ap = std::min(1.0, eta * ap);
        ad = std::min(1.0, eta * ad);
        if (!md.lp) ap = ad = std::min(ap, ad);

        v += ap * dv;
        tl += ap * dtl;
        tu += ap * dtu;
        y += ad * dy;
        sl += ad * dsl;
        su += ad * dsu;
        for (int k = 0; k < nv; ++k) {  // keep strictly positive against rounding
            if (hasL[k]) {
                tl(k) = std::max(tl(k), 1e-300);
                sl(k) = std::max(sl(k), 1e-300);
            }
            if (hasU[k]) {
                tu(k) = std::max(tu(k), 1e-300);
                su(k) = std::max(su(k), 1e-300);
            }
        }
        last_step = std::min(ap, ad);
        small_steps = std::max(ap, ad) < 1e-8 ? small_steps + 1 : 0;
        if (small_steps >= 5) break;
    }
    out.iterations = it;

    // Back to the model's columns and rows, with the active set guessed from
    // which of each slack and its dual is the larger.
    out.pt.x = xfix;
    out.pt.y = VectorXd::Zero(m);
    out.pt.z = VectorXd::Zero(n);
    out.guess.col.assign(n, Bound::None);
    out.guess.row.assign(m, Bound::None);
    for (int i : X) out.guess.col[i] = Bound::Lower;
    auto guess = [&](int k) {
        const double dl = hasL[k] ? v(k) - lv(k) : INF, du = hasU[k] ? uv(k) - v(k) : INF;
        const bool al = hasL[k] && sl(k) > dl, au = hasU[k] && su(k) > du;
        if (al && au) return sl(k) - dl >= su(k) - du ? Bound::Lower : Bound::Upper;
        if (al) return Bound::Lower;
        if (au) return Bound::Upper;
        return Bound::None;
    };
    for (int k = 0; k < N; ++k) {
        out.pt.x(F[k]) = v(k);
        out.pt.z(F[k]) = sl(k) - su(k);
        out.guess.col[F[k]] = guess(k);
    }
    for (int r = 0; r < mr; ++r) {
        const int j = r < me ? E[r] : I[r - me];
        out.pt.y(j) = y(r);
        out.guess.row[j] = r < me ? Bound::Lower : guess(N + r - me);
    }
    return out;
}

bool Feasible(const Model& md, int max_iterations) {
    // min sum(p + q)  s.t.  rlo <= A x + p - q <= rhi,  lo <= x <= hi,  p, q >= 0
    const int n = md.n, m = md.m, N = n + 2 * m;
    Model ph;
    ph.n = N;
    ph.m = m;
    ph.A = MatrixXd::Zero(m, N);
    ph.A.leftCols(n) = md.A;
    ph.A.middleCols(n, m) = MatrixXd::Identity(m, m);
    ph.A.rightCols(m) = -MatrixXd::Identity(m, m);
    ph.rlo = md.rlo;
    ph.rhi = md.rhi;
    ph.lo.resize(N);
    ph.hi.resize(N);
    ph.lo.head(n) = md.lo;
    ph.hi.head(n) = md.hi;
    ph.lo.tail(2 * m).setZero();
    ph.hi.tail(2 * m).setConstant(INF);
    ph.Q = MatrixXd::Zero(N, N);
    ph.lp = true;
    ph.c = VectorXd::Zero(N);
    ph.c.tail(2 * m).setOnes();
    ph.row_scale = VectorXd::Ones(m);
    IpmOutcome r = InteriorPoint(ph, max_iterations);
    if (!r.converged) return true;  // undecided: do not call it infeasible
    double lim = 1;
    for (int j = 0; j < m; ++j) {
        if (std::isfinite(md.rlo(j))) lim = std::max(lim, std::fabs(md.rlo(j)));
        if (std::isfinite(md.rhi(j))) lim = std::max(lim, std::fabs(md.rhi(j)));
    }
    return r.pt.x.tail(2 * m).sum() <= 1e-7 * lim;
}

}  // namespace merivo::qp::detail
