// Dense primal-dual interior-point method (Mehrotra predictor-corrector).
//
// Fixed columns are taken out, equality rows stay equations and every other
// row gets a slack with the row's limits as bounds, so all inequalities are
// simple bounds. Each iteration factors Q + D (n x n) once and the small
// Schur complement of the rows. When the rows outnumber the free columns the
// slacks are eliminated instead: Q + D + A_I' D_s A_I (n x n) and the Schur
// complement of the equations only, so an iteration costs time linear in the
// number of rows.
#include <algorithm>
#include <map>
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
// Column side: a row whose slack's barrier weight exceeds the columns' by this
// much is kept out of the columns' matrix.
constexpr double kStiff = 1e4;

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
        if (B.size() == 0) return;  // Eigen's triangular solve reads element (0, 0) even of an empty B
        if (diagonal_)
            B = sq_.asDiagonal().inverse() * B;
        else
            llt_.matrixL().solveInPlace(B);
    }
    template <class T>
    void solveLt(T& B) const {
        if (B.size() == 0) return;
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

// A row as the interior point sees it: the model row whose coefficients
// over the free columns (times sign) it has, and its limits in those
// coefficients, net of the fixed columns' share. Rows with the
// same coefficients are merged into one whose limits are the tightest; the
// model rows that give each limit take its multiplier back.
struct IpmRow {
    int coef = 0;
    double sign = 1;
    double lo = -INF, hi = INF;
    int lowRow = 0, highRow = 0;
    double lowSign = 1, highSign = 1;
};

IpmRow RowOf(const Model& md, int j, double fixedShare) {
    IpmRow r;
    r.coef = r.lowRow = r.highRow = j;
    r.lo = md.rlo(j) - fixedShare;
    r.hi = md.rhi(j) - fixedShare;
    return r;
}

// Merges the rows of `rows` whose coefficients over F agree up to their sign
// (the model's rows are scaled to a largest coefficient of 1, so agreeing
// rows agree exactly). False when two of them contradict each other.
bool MergeDuplicates(const Model& md, const std::vector<int>& F, std::vector<IpmRow>& rows) {
    std::map<std::vector<double>, size_t> seen;
    std::vector<IpmRow> merged;
    for (const IpmRow& r : rows) {
        std::vector<double> key(F.size());
        double sign = 0;
        for (size_t k = 0; k < F.size(); ++k) {
            key[k] = md.A(r.coef, F[k]);
            if (sign == 0 && key[k] != 0) sign = key[k] > 0 ? 1 : -1;
        }
        for (double& v : key) v = v * sign + 0.0;  // no -0 in the key
        const double lo = sign > 0 ? r.lo : -r.hi, hi = sign > 0 ? r.hi : -r.lo;
        auto [it, fresh] = seen.emplace(std::move(key), merged.size());
        if (fresh) {
            IpmRow m = r;
            m.sign = sign;
            m.lo = lo;
            m.hi = hi;
            m.lowSign = m.highSign = sign;
            merged.push_back(m);
            continue;
        }
        IpmRow& m = merged[it->second];
        if (lo > m.lo) {
            m.lo = lo;
            m.lowRow = r.coef;
            m.lowSign = sign;
        }
        if (hi < m.hi) {
            m.hi = hi;
            m.highRow = r.coef;
            m.highSign = sign;
        }
        if (m.lo > m.hi) {
            // Limits a rounding apart are one value; further apart, no point
            // meets both copies.
            if (m.lo - m.hi > 1e-12 * std::max({1.0, std::fabs(m.lo), std::fabs(m.hi)})) return false;
            m.lo = m.hi = 0.5 * (m.lo + m.hi);
        }
    }
    rows = std::move(merged);
    return true;
}

// Leaves in E only equations independent over the free columns F (at most
// |F| of them). The others hold wherever the kept ones do, or contradict
// them, which the final check of every row finds.
void KeepIndependentEquations(const Model& md, const std::vector<int>& F, std::vector<IpmRow>& E) {
    const int me = static_cast<int>(E.size()), N = static_cast<int>(F.size());
    MatrixXd At(N, me);
    for (int r = 0; r < me; ++r)
        for (int k = 0; k < N; ++k) At(k, r) = E[r].sign * md.A(E[r].coef, F[k]);
    Eigen::ColPivHouseholderQR<MatrixXd> qr(At);
    qr.setThreshold(1e-10);
    const int rank = static_cast<int>(qr.rank());
    if (rank == me) return;
    std::vector<char> keep(me, 0);
    for (int q = 0; q < rank; ++q) keep[qr.colsPermutation().indices()(q)] = 1;
    std::vector<IpmRow> kept;
    for (int r = 0; r < me; ++r)
        if (keep[r]) kept.push_back(E[r]);
    E = std::move(kept);
}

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

    std::vector<IpmRow> rows;
    for (int j = 0; j < m; ++j) {
        bool touches = false;
        for (int i : F)
            if (md.A(j, i) != 0) {
                touches = true;
                break;
            }
        if (!touches) continue;  // constant over the free columns: presolve judged it
        if (md.rlo(j) == md.rhi(j) || std::isfinite(md.rlo(j)) || std::isfinite(md.rhi(j)))
            rows.push_back(RowOf(md, j, off(j)));
    }
    // Rows outnumber the free columns: work on the columns' side, with
    // duplicate rows merged and equations that depend on others set aside.
    const bool columnSide = !F.empty() && rows.size() > F.size();
    if (columnSide && !MergeDuplicates(md, F, rows)) {
        // Copies of a row whose limits exclude each other: nothing to iterate
        // on; the caller's feasibility test decides.
        out.pt.x = xfix;
        out.pt.y = VectorXd::Zero(m);
        out.pt.z = VectorXd::Zero(n);
        out.guess.col.assign(n, Bound::None);
        out.guess.row.assign(m, Bound::None);
        return out;
    }
    std::vector<IpmRow> E, I;
    for (const IpmRow& r : rows) (r.lo == r.hi ? E : I).push_back(r);
    if (columnSide && E.size() > 1) KeepIndependentEquations(md, F, E);
    const int me = static_cast<int>(E.size()), mi = static_cast<int>(I.size()), mr = me + mi;
    const int nv = N + mi;
    auto ipmRow = [&](int r) -> const IpmRow& { return r < me ? E[r] : I[r - me]; };

    MatrixXd Ar(mr, N);
    for (int r = 0; r < mr; ++r) {
        const IpmRow& row = ipmRow(r);
        for (int k = 0; k < N; ++k) Ar(r, k) = row.sign * md.A(row.coef, F[k]);
    }
    VectorXd be(me);
    for (int r = 0; r < me; ++r) be(r) = E[r].lo;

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
        lv(N + r) = I[r].lo;
        uv(N + r) = I[r].hi;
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
    VectorXd v(nv), tl = VectorXd::Zero(nv), tu = VectorXd::Zero(nv), sl = VectorXd::Zero(nv), su = VectorXd::Zero(nv),
                    y = VectorXd::Zero(mr);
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
    MatrixXd gram;  // the column side's lower-triangular factor of G
    MatrixXd hroot;  // a square root of Q (rows x N), made when first needed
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
        VectorXd Ms;
        MatrixXd W, K;
        // Column side: the rows whose slacks press hardest on a limit (the
        // ones about to bind, at most N + 8) stay in K with the equations;
        // the rest are folded into G = Q + D + A_soft' Ms A_soft. G is
        // factored by Cholesky, or, when that fails on G's conditioning, from
        // the QR factorisation of its square root [Q^1/2; D^1/2; Ms^1/2 A_soft],
        // which never squares it.
        std::vector<int> stiff, soft;
        MatrixXd Astiff, Asoft;
        if (columnSide) {
            double dmax = 1;
            for (int k = 0; k < N; ++k) dmax = std::max(dmax, H(k, k) + D(k));
            std::vector<int> order(mi);
            for (int r = 0; r < mi; ++r) order[r] = r;
            std::sort(order.begin(), order.end(), [&](int a, int b) { return D(N + a) > D(N + b); });
            int ns = 0;
            while (ns < std::min(mi, N + 8) && D(N + order[ns]) > kStiff * dmax) ++ns;
            stiff.assign(order.begin(), order.begin() + ns);
            soft.assign(order.begin() + ns, order.end());
            std::sort(stiff.begin(), stiff.end());
            std::sort(soft.begin(), soft.end());
            Astiff.resize(ns, N);
            Asoft.resize(mi - ns, N);
            for (int q = 0; q < ns; ++q) Astiff.row(q) = Ar.row(me + stiff[q]);
            for (int q = 0; q < mi - ns; ++q) Asoft.row(q) = Ar.row(me + soft[q]);
            bool ok = false;
            for (int attempt = 0; attempt < 8 && !ok; ++attempt) {
                Ms = D.tail(mi).array() + reg;
                VectorXd root(mi - ns);
                for (int q = 0; q < mi - ns; ++q) root(q) = std::sqrt(Ms(soft[q]));
                const MatrixXd S = root.asDiagonal() * Asoft;
                MatrixXd G = H;
                G.diagonal() += D.head(N) + VectorXd::Constant(N, reg);
                G.selfadjointView<Eigen::Lower>().rankUpdate(S.transpose());
                Eigen::LLT<MatrixXd> llt(G);
                if (llt.info() == Eigen::Success) {
                    gram = llt.matrixL();
                    ok = true;
                    break;
                }
                if (hroot.cols() != N) {
                    hroot.resize(0, N);
                    if (!md.lp) {
                        Eigen::SelfAdjointEigenSolver<MatrixXd> es(H);
                        const VectorXd lam = es.eigenvalues().cwiseMax(0.0).cwiseSqrt();
                        hroot = lam.asDiagonal() * es.eigenvectors().transpose();
                    }
                }
                MatrixXd Z(hroot.rows() + N + S.rows(), N);
                Z << hroot, MatrixXd((D.head(N).array() + reg).sqrt().matrix().asDiagonal()), S;
                Eigen::HouseholderQR<MatrixXd> qr(Z);
                gram = qr.matrixQR().topRows(N).triangularView<Eigen::Upper>().transpose();
                const VectorXd diag = gram.diagonal().cwiseAbs();
                ok = diag.allFinite() && diag.minCoeff() > 1e-150;
                if (ok) break;
                reg = std::max(reg * 100, 1e-12);
            }
            if (!ok) break;
            W.resize(N, me + ns);
            W << Ar.topRows(me).transpose(), Astiff.transpose();
            if (W.size() > 0) gram.triangularView<Eigen::Lower>().solveInPlace(W);
            K = W.transpose() * W;
            for (int q = 0; q < ns; ++q) K(me + q, me + q) += 1.0 / Ms(stiff[q]);
        } else {
            if (!normal.factor(H, md.lp, D.head(N), reg)) break;
            Ms = D.tail(mi).array() + reg;
            W = Ar.transpose();
            normal.solveL(W);
            K = W.transpose() * W;
            for (int r = 0; r < mi; ++r) K(me + r, me + r) += 1.0 / Ms(r);
        }
        const int mk = static_cast<int>(K.rows());
        // K is small (one row and column per row) but near the end badly
        // conditioned, and singular for dependent rows: a fully pivoted LU of
        // a slightly shifted K, refined against K itself.
        Eigen::FullPivLU<MatrixXd> kf;
        if (mk) {
            kf.compute(K);
            if (!kf.isInvertible()) {
                const double kdiag = std::max(1.0, K.diagonal().maxCoeff());
                MatrixXd Ks = K;
                Ks.diagonal().array() += dreg * kdiag;
                kf.compute(Ks);
            }
        }

        // The column side's Newton system:
        //   (Q + D) dx - A_E' dyE - A_I' dyI = r1,  Ms ds + dyI = r2,
        //   A_E dx = -pE,  A_I dx - ds = -pI,
        // the soft rows' slacks eliminated into G, the stiff rows kept in K,
        // refined against the whole system.
        auto solveColumns = [&](const VectorXd& r1, const VectorXd& r2, const VectorXd& pE, const VectorXd& pI,
                                VectorXd& dx, VectorXd& ds, VectorXd& dyE, VectorXd& dyI) {
            const auto AE = Ar.topRows(me);
            const auto AI = Ar.bottomRows(mi);
            const int ns = static_cast<int>(stiff.size());
            auto once = [&](const VectorXd& a1, const VectorXd& a2, const VectorXd& aE, const VectorXd& aI, VectorXd& x,
                            VectorXd& s, VectorXd& yE, VectorXd& yI) {
                VectorXd fold(static_cast<int>(soft.size()));
                for (size_t q = 0; q < soft.size(); ++q) fold(q) = a2(soft[q]) - Ms(soft[q]) * aI(soft[q]);
                VectorXd u = a1 + Asoft.transpose() * fold;
                gram.triangularView<Eigen::Lower>().solveInPlace(u);
                VectorXd yk = VectorXd::Zero(mk);
                if (mk) {
                    VectorXd rk = -W.transpose() * u;
                    rk.head(me) -= aE;
                    for (int q = 0; q < ns; ++q) rk(me + q) += -aI(stiff[q]) + a2(stiff[q]) / Ms(stiff[q]);
                    yk = kf.solve(rk);
                    for (int pass = 0; pass < 3; ++pass) yk += kf.solve(rk - K * yk);
                }
                x = u + W * yk;
                gram.transpose().triangularView<Eigen::Upper>().solveInPlace(x);
                yE = yk.head(me);
                s.resize(mi);
                yI.resize(mi);
                for (int q = 0; q < ns; ++q) {
                    const int r = stiff[q];
                    yI(r) = yk(me + q);
                    s(r) = (a2(r) - yI(r)) / Ms(r);
                }
                for (int r : soft) {
                    s(r) = AI.row(r).dot(x) + aI(r);
                    yI(r) = a2(r) - Ms(r) * s(r);
                }
            };
            once(r1, r2, pE, pI, dx, ds, dyE, dyI);
            const VectorXd Dx = D.head(N).array() + reg;
            for (int pass = 0; pass < 2; ++pass) {
                VectorXd hx = Dx.cwiseProduct(dx);
                if (!md.lp) hx += H * dx;
                const VectorXd ra = r1 - (hx - AE.transpose() * dyE - AI.transpose() * dyI);
                const VectorXd rb = r2 - (Ms.cwiseProduct(ds) + dyI);
                const VectorXd rc = -pE - AE * dx;
                const VectorXd rdI = -pI - (AI * dx - ds);
                VectorXd ex, es, eyE, eyI;
                once(ra, rb, -rc, -rdI, ex, es, eyE, eyI);
                dx += ex;
                ds += es;
                dyE += eyE;
                dyI += eyI;
            }
        };

        // Newton direction for complementarity targets rcl, rcu.
        auto direction = [&](const VectorXd& rcl, const VectorXd& rcu, VectorXd& dv, VectorXd& dy) {
            VectorXd rhs1 = -rd;
            for (int k = 0; k < nv; ++k) {
                if (hasL[k]) rhs1(k) -= (rcl(k) + sl(k) * rtl(k)) / tl(k);
                if (hasU[k]) rhs1(k) -= (-rcu(k) + su(k) * rtu(k)) / tu(k);
            }
            if (columnSide) {
                VectorXd dx, ds, dyE, dyI;
                solveColumns(rhs1.head(N), rhs1.tail(mi), rp.head(me), rp.tail(mi), dx, ds, dyE, dyI);
                dv.resize(nv);
                dv << dx, ds;
                dy.resize(mr);
                dy << dyE, dyI;
                return;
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
        auto slacks = [&](const VectorXd& dv, const VectorXd& rcl, const VectorXd& rcu, VectorXd& dtl, VectorXd& dtu,
                          VectorXd& dsl, VectorXd& dsu) {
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
    // A row's multiplier and bound go to the model row whose limit binds,
    // read in that row's own sign (a merged row's limits may come from two).
    for (int r = 0; r < mr; ++r) {
        const IpmRow& row = ipmRow(r);
        Bound side = r < me ? (y(r) < 0 ? Bound::Upper : Bound::Lower) : guess(N + r - me);
        const bool upper = side == Bound::Upper || (side == Bound::None && y(r) < 0);
        const int j = upper ? row.highRow : row.lowRow;
        const double sign = upper ? row.highSign : row.lowSign;
        out.pt.y(j) = sign * y(r);
        if (md.rlo(j) == md.rhi(j))
            side = Bound::Lower;  // an equation of the model
        else if (side != Bound::None && sign < 0)
            side = side == Bound::Lower ? Bound::Upper : Bound::Lower;
        out.guess.row[j] = side;
    }
    return out;
}

namespace {

double LargestLimit(const Model& md) {
    double lim = 1;
    for (int j = 0; j < md.m; ++j) {
        if (std::isfinite(md.rlo(j))) lim = std::max(lim, std::fabs(md.rlo(j)));
        if (std::isfinite(md.rhi(j))) lim = std::max(lim, std::fabs(md.rhi(j)));
    }
    return lim;
}

// With many rows: the largest violation t of any row, relative to the size of
// its limit, with one column more than the problem (a column per row would
// make the phase-1 LP grow with the square of the rows).
//   min t  s.t.  (a_j x - rlo(j)) / s + t >= 0,  (a_j x - rhi(j)) / s - t <= 0,
//                lo <= x <= hi,  t >= 0,   s = max(1, |limit|)
bool FeasibleMinimax(const Model& md, int max_iterations) {
    const int n = md.n;
    std::vector<std::pair<int, bool>> sides;  // (row, upper)
    for (int j = 0; j < md.m; ++j) {
        if (std::isfinite(md.rlo(j))) sides.push_back({j, false});
        if (std::isfinite(md.rhi(j))) sides.push_back({j, true});
    }
    const int m = static_cast<int>(sides.size()), N = n + 1;
    Model ph;
    ph.n = N;
    ph.m = m;
    ph.A.resize(m, N);
    ph.rlo.resize(m);
    ph.rhi.resize(m);
    for (int r = 0; r < m; ++r) {
        const auto [j, upper] = sides[r];
        const double limit = upper ? md.rhi(j) : md.rlo(j), w = 1.0 / std::max(1.0, std::fabs(limit));
        ph.A.row(r).head(n) = w * md.A.row(j);
        ph.A(r, n) = upper ? -1.0 : 1.0;
        ph.rlo(r) = upper ? -INF : w * limit;
        ph.rhi(r) = upper ? w * limit : INF;
    }
    ph.lo.resize(N);
    ph.hi.resize(N);
    ph.lo.head(n) = md.lo;
    ph.hi.head(n) = md.hi;
    ph.lo(n) = 0;
    ph.hi(n) = INF;
    ph.Q = MatrixXd::Zero(N, N);
    ph.lp = true;
    ph.c = VectorXd::Zero(N);
    ph.c(n) = 1;
    ph.row_scale = VectorXd::Ones(m);
    IpmOutcome r = InteriorPoint(ph, max_iterations);
    if (!r.converged) return true;  // undecided: do not call it infeasible
    // The largest violation is shared out over the rows that bind, so it is
    // judged against what an answer could be off by and still be taken.
    return r.pt.x(n) <= 1e-9;
}

}  // namespace

bool Feasible(const Model& md, int max_iterations) {
    if (md.m > md.n) return FeasibleMinimax(md, max_iterations);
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
    return r.pt.x.tail(2 * m).sum() <= 1e-7 * LargestLimit(md);
}

}  // namespace merivo::qp::detail
