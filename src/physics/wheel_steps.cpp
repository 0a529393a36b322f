#include "physics/wheel_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/game_limits.h"
#include "physics/car_body.h"

namespace {

WheelSolveTrace gTrace;

// One unknown of the joint-and-contact solve as the vectors it acts through: the same vectors give
// its constraint row (a functional of the wheel's and the chassis's accelerations) and how a unit
// of it is applied (force and torque on the wheel and on the chassis).
struct Unknown {
  int mWheel = -1;  // -1: not part of the system (its row becomes the identity)
  Vec4 mWheelLinear, mWheelAngular, mChassisLinear, mChassisAngular;
};

float Coupling(const Unknown& a, const Unknown& b, const PhysicsCar& car) {
  float v = 0.0f;
  if (a.mWheel >= 0 && a.mWheel == b.mWheel) {
    const PhysicsWheel& w = car.mWheels[a.mWheel];
    v += Dot(a.mWheelLinear, b.mWheelLinear) * w.mInvMass +
         Dot(a.mWheelAngular, Apply3(w.mInvWorldInertia, b.mWheelAngular));
  }
  const PhysicsChassis& c = car.mChassis;
  v += Dot(a.mChassisLinear, b.mChassisLinear) * c.mInvMass +
       Dot(a.mChassisAngular, Apply3(c.mInvWorldInertia, b.mChassisAngular));
  return v;
}

Vec4 RotateAbout(const Vec4& v, const Vec4& axis, float angle) {
  // Rodrigues' formula about a unit axis.
  float c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}

}  // namespace

int SliceCount(float dt) {
  int n = static_cast<int>(dt / 0.005f + 0.5f);
  return n < 1 ? 1 : n;
}

const WheelSolveTrace& LastWheelSolve() { return gTrace; }

bool InvertGaussJordan(float* m, int n) {
  if (n <= 0 || n > kWheelSolveSize) return false;
  float inv[kWheelSolveSize * kWheelSolveSize];
  bool ok = true;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) inv[i * n + j] = i == j ? 1.0f : 0.0f;
  bool dead[kWheelSolveSize] = {};
  for (int col = 0; col < n; ++col) {
    int pivot = -1;
    float best = 0.0f;
    for (int r = col; r < n; ++r) {
      float v = std::fabs(m[r * n + col]);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (pivot < 0 || best < 1e-20f) {
      dead[col] = true;
      ok = false;
      continue;
    }
    if (pivot != col) {
      for (int j = 0; j < n; ++j) {
        std::swap(m[pivot * n + j], m[col * n + j]);
        std::swap(inv[pivot * n + j], inv[col * n + j]);
      }
    }
    float p = 1.0f / m[col * n + col];
    for (int j = 0; j < n; ++j) {
      m[col * n + j] *= p;
      inv[col * n + j] *= p;
    }
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      float f = m[r * n + col];
      if (f == 0.0f) continue;
      for (int j = 0; j < n; ++j) {
        m[r * n + j] -= f * m[col * n + j];
        inv[r * n + j] -= f * inv[col * n + j];
      }
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m[i * n + j] = (dead[i] || dead[j]) ? 0.0f : inv[i * n + j];
  return ok;
}

void ApplySuspension(PhysicsCar& car, float dt) {
  PhysicsChassis& ch = car.mChassis;
  const Vec4 y = ch.mMatrix.r[1];
  const Vec4 down = -y;
  int n = SliceCount(dt);
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    Vec4 m = car.MountWorld(i);
    Vec4 vm = ch.PointVelocity(m);
    float d = 1.0f - car.WheelPart(i).mDamage;
    float spring = car.Spring(i) * d, damper = car.Damper(i) * d;
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
      float t = 0.005f * static_cast<float>(k);
      Vec4 wt = w.Position() + w.mVelocity * t;
      float x = Dot(m - wt, down);
      float r = Dot(vm - w.mVelocity, down);
      sum += damper * r + spring * x;
    }
    if (!w.mAttached) continue;
    float f = sum / static_cast<float>(n);
    if (dt > 0.0f) {
      float s = Dot(y, m - w.Position());
      float sv = Dot(y, vm - w.mVelocity);
      float a = Dot(y, w.mForce * w.mInvMass);
      float s1 = s + sv * dt;
      float A = w.mMass * (((s - s1) / dt - sv) / dt - a);
      float B = w.mMass * ((-s1 / dt - sv) / dt - a);
      f = std::clamp(f, std::min(A, B), std::max(A, B));
    }
    f = std::clamp(f, -10000.0f, 10000.0f);
    w.mForce += y * (-f);
    ch.AddForceAt(y * f, m);
    car.mSuspensionForce[i] = y * f;
  }
}

void SolveWheelConstraints(PhysicsCar& car, float) {
  PhysicsChassis& ch = car.mChassis;
  const Vec4 g = ch.Position();
  const Vec4 xc = ch.mMatrix.r[0], zc = ch.mMatrix.r[2];
  Unknown u[kWheelSolveSize];
  float rhs[kWheelSolveSize] = {};
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    if (!w.mAttached) continue;  // its five rows stay the identity: all zero
    Vec4 c = w.Position();
    Unknown* k = &u[i * kWheelUnknowns];
    if (w.mGroundState == kContactResting) {
      Vec4 n = w.mGroundNormal, p = w.mGroundPoint;
      k[0].mWheel = i;
      k[0].mWheelLinear = n;
      k[0].mWheelAngular = Cross(p - c, n);
      Vec4 a;
      w.PointAcceleration(&p, &a);
      rhs[i * kWheelUnknowns] = -Dot(a, n);
    }
    const Vec4 hubAxes[2] = {xc, zc};
    for (int h = 0; h < 2; ++h) {
      k[1 + h].mWheel = i;
      k[1 + h].mWheelLinear = -hubAxes[h];
      k[1 + h].mChassisLinear = hubAxes[h];
      k[1 + h].mChassisAngular = Cross(c - g, hubAxes[h]);
    }
    const Vec4 twistAxes[2] = {w.mMatrix.r[0], w.mMatrix.r[1]};
    for (int h = 0; h < 2; ++h) {
      k[3 + h].mWheel = i;
      k[3 + h].mWheelAngular = -twistAxes[h];
      k[3 + h].mChassisAngular = twistAxes[h];
    }
  }
  float m[kWheelSolveSize * kWheelSolveSize];
  for (int a = 0; a < kWheelSolveSize; ++a) {
    for (int b = 0; b < kWheelSolveSize; ++b) {
      float v;
      if (u[a].mWheel < 0 || u[b].mWheel < 0)
        v = a == b ? 1.0f : 0.0f;
      else
        v = Coupling(u[a], u[b], car);
      m[a * kWheelSolveSize + b] = v;
      gTrace.mMatrix[a][b] = v;
    }
    gTrace.mRhs[a] = rhs[a];
  }
  InvertGaussJordan(m, kWheelSolveSize);
  float lambda[kWheelSolveSize];
  for (int a = 0; a < kWheelSolveSize; ++a) {
    float s = 0.0f;
    for (int b = 0; b < kWheelSolveSize; ++b) s += m[a * kWheelSolveSize + b] * rhs[b];
    // A solve that asks for more than the bound has lost the car (a spinning car's centripetal
    // terms on a wheel lifting off); the bound keeps it in one piece instead of flinging it away.
    lambda[a] = u[a].mWheel < 0 ? 0.0f : std::clamp(s, -kWheelSolveForceLimit, kWheelSolveForceLimit);
    gTrace.mLambda[a] = lambda[a];
  }
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    if (!w.mAttached) continue;
    const float* l = &lambda[i * kWheelUnknowns];
    Vec4 c = w.Position();
    if (w.mGroundState == kContactResting) {
      w.AddForceAt(w.mGroundNormal * l[0], w.mGroundPoint);
      w.mLoad = l[0];
      if (l[0] < -car.mSeparationThreshold) w.mGroundSeparating = 1;
    } else {
      w.mLoad = 0.0f;
    }
    Vec4 h = xc * l[1] + zc * l[2];
    w.mForce -= h;
    ch.AddForceAt(h, c);
    Vec4 q = w.mMatrix.r[0] * l[3] + w.mMatrix.r[1] * l[4];
    w.mTorque -= q;
    ch.mTorque += q;
    car.mHubForce[i] = h;
    CheckTorqueNan(ch.mTorque);
  }
}

void ApplyDriveTorque(PhysicsCar& car, float dt) {
  for (int i = 2; i < 4; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    if (!w.mAttached || car.WheelPart(i).mBroken) continue;
    Vec4 axle = -w.mMatrix.r[2];
    Vec4 alpha = Apply3(w.mInvWorldInertia, w.mTorque);
    float spin = Dot(axle, w.mAngularVelocity + alpha * dt);
    float k = Dot(axle, Apply3(w.mInvWorldInertia, axle)) * dt;
    float lockUp = k != 0.0f ? (car.mEngine.mCrankSpeed * car.mEngine.Ratio() - spin) / k : 100.0f;
    float t = car.mEngineTorque;
    float applied = t >= 0.0f ? t / 2.0f : lockUp;
    w.mDriveTorque = axle * applied;
    w.mTorque += w.mDriveTorque;
  }
}

void ApplyBrakes(PhysicsCar& car, float dt) {
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    if (!w.mAttached) continue;
    float b = (i < 2 ? car.mFrontBrakeTorqueNow : car.mRearBrakeTorqueNow) * (1.0f - w.mBrakeFade);
    if (w.mBrakeFailed) b = 0.0f;
    b += 10.0f;
    if (car.mSlipstream.mBrakeValue != 0.0f) b = car.mSlipstream.mBrakeValue;
    const Vec4 z = w.mMatrix.r[2];
    Vec4 d = Dot(z, w.mAngularVelocity) >= 0.0f ? -z : z;
    Vec4 alpha = Apply3(w.mInvWorldInertia, w.mTorque);
    float den = Dot(d, Apply3(w.mInvWorldInertia, d)) * dt;
    float stop = den != 0.0f ? -(Dot(d, w.mAngularVelocity) + Dot(d, alpha * dt)) / den : 100.0f;
    float applied;
    if (b < stop) {
      applied = b;
      w.mBrakeExcess = Vec4{};
    } else {
      applied = stop;
      w.mBrakeExcess = d * (b - stop);
    }
    if (applied < 0.0f) applied = 0.0f;
    w.mBrakeTorque = d * applied;
    w.mTorque += w.mBrakeTorque;
  }
}

// The friction prediction: within each 5 ms slice, every touching wheel's contact point tangential
// velocity at the end of the slice is predicted from
//   its velocity now (the wheel's point velocity at the contact),
//   + the present accelerations over the elapsed slices: the chassis's at the contact (force and
//     angular-acceleration terms) and the wheel's spin acceleration about its axle,
//   + the velocity changes of the friction already found: on the chassis (linear and angular, from
//     every wheel) and on this wheel's spin.
// The slice's forces, one per contact along the direction against its predicted slide, are the ones
// that together bring those slides to zero within the slice: the small system of the contacts'
// coupling through the chassis (and each wheel's spin, unless its brake holds it) is solved by
// projected Gauss-Seidel with each force kept in [0, friction x load x grip]. Solving the contacts
// together matters: four wheels each stopping the car alone would overshoot fourfold, and each
// taking a share would leave a braked car creeping down a slope.
void ApplyTyreFriction(PhysicsCar& car, float dt) {
  PhysicsChassis& ch = car.mChassis;
  const Vec4 g = ch.Position();
  int n = SliceCount(dt);
  float h = dt / static_cast<float>(n);
  if (!(h > 0.0f)) return;
  Vec4 chassisAcc = ch.mForce * ch.mInvMass;
  Vec4 chassisAlpha = Apply3(ch.mInvWorldInertia, ch.mTorque);
  Vec4 dv{}, dw{};
  struct Contact {
    bool active = false;
    Vec4 p, rc, rw, n, z, v0, a0;
    float axleInvInertia = 0.0f, limit = 0.0f, dspin = 0.0f, spinAtBrake = 0.0f;
    Vec4 sum;
    bool limited = false;
  } c[kWheelsPerCar];
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    if (!w.Touching() || w.mGroundSeparating) continue;
    Contact& k = c[i];
    k.active = true;
    k.p = w.mGroundPoint;
    k.n = w.mGroundNormal;
    k.rc = k.p - g;
    k.rw = k.p - w.Position();
    k.z = w.mMatrix.r[2];
    // A wheel its brake holds (there is brake torque to spare) will not turn under the tyre force:
    // the prediction leaves its spin out, or it would count on a spin-up that the brake cancels
    // and let a braked car creep.
    bool held = LengthSq(w.mBrakeExcess) > 0.0f;
    k.axleInvInertia = held ? 0.0f : Dot(k.z, Apply3(w.mInvWorldInertia, k.z));
    k.spinAtBrake = w.Spin();
    float spinAcc = held ? 0.0f : Dot(k.z, Apply3(w.mInvWorldInertia, w.mTorque));
    k.v0 = w.PointVelocity(k.p);
    k.a0 = chassisAcc + Cross(chassisAlpha, k.rc) + Cross(k.z * spinAcc, k.rw);
    float limit = w.mGroundFriction * w.mLoad * w.mGrip;
    if ((w.mSurface & 0xFF) == 0) limit *= car.mTrackGripFactor;
    k.limit = limit;
  }
  for (int s = 0; s < n; ++s) {
    float elapsed = h * static_cast<float>(s + 1);
    // The predicted slide of every contact at the end of the slice, and its direction.
    Vec4 t[kWheelsPerCar];
    float b[kWheelsPerCar] = {};
    bool slides[kWheelsPerCar] = {};
    for (int i = 0; i < kWheelsPerCar; ++i) {
      Contact& k = c[i];
      if (!k.active) continue;
      Vec4 v = k.v0 + k.a0 * elapsed + dv + Cross(dw, k.rc) + Cross(k.z * k.dspin, k.rw);
      Vec4 vt = v - k.n * Dot(v, k.n);
      float speed = Length(vt);
      if (!(speed > 1e-7f)) continue;
      t[i] = vt * (-1.0f / speed);
      b[i] = speed / h;
      slides[i] = true;
    }
    // The coupling of the contacts through the one chassis (and each wheel's own spin):
    // A[i][j] = t_i . (velocity change at contact i per unit force along t_j at contact j).
    float A[kWheelsPerCar][kWheelsPerCar] = {};
    float axleArm[kWheelsPerCar] = {};
    for (int i = 0; i < kWheelsPerCar; ++i) {
      if (!slides[i]) continue;
      axleArm[i] = Dot(c[i].z, Cross(c[i].rw, t[i]));
    }
    for (int i = 0; i < kWheelsPerCar; ++i) {
      if (!slides[i]) continue;
      for (int j = 0; j < kWheelsPerCar; ++j) {
        if (!slides[j]) continue;
        Vec4 dwj = Apply3(ch.mInvWorldInertia, Cross(c[j].rc, t[j]));
        A[i][j] = Dot(t[i], t[j] * ch.mInvMass + Cross(dwj, c[i].rc));
      }
      A[i][i] += axleArm[i] * axleArm[i] * c[i].axleInvInertia;
    }
    // Projected Gauss-Seidel, sweeping forwards and backwards so no wheel is favoured by its place
    // in the order: each force in [0, limit] along its direction.
    float f[kWheelsPerCar] = {};
    for (int sweep = 0; sweep < 12; ++sweep) {
      for (int step = 0; step < kWheelsPerCar; ++step) {
        int i = (sweep & 1) ? kWheelsPerCar - 1 - step : step;
        if (!slides[i] || !(A[i][i] > 0.0f)) continue;
        float r = b[i];
        for (int j = 0; j < kWheelsPerCar; ++j)
          if (j != i) r -= A[i][j] * f[j];
        float fi = r / A[i][i];
        float limit = car.mNoSlide ? 3.4e38f : c[i].limit;
        f[i] = std::clamp(fi, 0.0f, std::max(limit, 0.0f));
      }
    }
    for (int i = 0; i < kWheelsPerCar; ++i) {
      if (!slides[i]) continue;
      Contact& k = c[i];
      float limit = car.mNoSlide ? 3.4e38f : k.limit;
      if (f[i] >= limit && limit < 3.4e38f) k.limited = true;
      Vec4 force = t[i] * f[i];
      k.sum += force;
      dv += force * (ch.mInvMass * h);
      dw += Apply3(ch.mInvWorldInertia, Cross(k.rc, force)) * h;
      k.dspin += axleArm[i] * f[i] * k.axleInvInertia * h;
    }
  }
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    Contact& k = c[i];
    if (!k.active) {
      w.mSliding = 0;
      car.mTyreForce[i] = Vec4{};
      continue;
    }
    Vec4 mean = k.sum * (1.0f / static_cast<float>(n));
    car.mTyreForce[i] = mean;
    ch.AddForceAt(mean, k.p);
    CheckTorqueNan(ch.mTorque);
    Vec4 spinTorque = k.z * Dot(k.z, Cross(k.rw, mean));
    w.mTorque += spinTorque;
    car.mSlipDirection[i] = Normalised(mean);
    // A held wheel: the unused brake torque absorbs the tyre's attempt to turn it. A wheel standing
    // still has no spin to pick the brake's direction from, so its excess holds it against the tyre
    // torque whichever way that turns.
    float excess = Length(w.mBrakeExcess);
    bool standing = std::fabs(k.spinAtBrake) < 1e-3f;
    if (excess > 0.0f && (Dot(w.mBrakeExcess, spinTorque) < 0.0f || standing)) {
      float spinMag = Length(spinTorque);
      if (spinMag < excess)
        w.mTorque -= spinTorque;
      else if (spinMag > 0.0f)
        w.mTorque -= spinTorque * (excess / spinMag);
    }
    w.mSliding = k.limited ? 1 : 0;
  }
}

void LimitRearWheelSpin(PhysicsCar& car) {
  PhysicsWheel& a = car.mWheels[2];
  PhysicsWheel& b = car.mWheels[3];
  float s2 = std::fabs(a.Spin()), s3 = std::fabs(b.Spin());
  // The wheel that takes the other's angular velocity takes its torque too: the brake and drive
  // torques were worked out for its old spin, and integrated onto the new one they would throw it
  // the other way (a braked wheel would flip its spin every tick).
  if (s2 > s3 + 2.0f && s3 < 4.0f && b.mAttached) {
    a.mAngularVelocity = b.mAngularVelocity;
    a.mTorque = b.mTorque;
  } else if (s3 > s2 + 2.0f && s2 < 4.0f && a.mAttached) {
    b.mAngularVelocity = a.mAngularVelocity;
    b.mTorque = a.mTorque;
  }
}

void ApplyTractionControl(PhysicsCar& car, float) {
  PhysicsChassis& ch = car.mChassis;
  for (int i = 2; i < 4; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    if (w.mGroundState != kContactResting) continue;
    float driveMag = Length(w.mDriveTorque);
    if (!(driveMag > 0.0f)) continue;
    Vec4 unit = w.mDriveTorque * (1.0f / driveMag);
    Vec4 r = w.mGroundPoint - w.Position();
    Vec4 alpha = Apply3(w.mInvWorldInertia, w.mTorque);
    Vec4 e = Cross(Apply3(w.mInvWorldInertia, unit), r);
    float q = Length(e);
    if (!(q > 0.0f)) continue;
    Vec4 e1 = e * (1.0f / q);
    Vec4 v = ch.mVelocity + Cross(ch.mAngularVelocity, w.Position() - ch.Position()) + ch.mForce * ch.mInvMass +
             Cross(alpha + w.mAngularVelocity, r);
    float p = Dot(e1, v);
    if (q < p) {
      if (driveMag * q < p)
        w.mTorque -= w.mDriveTorque;
      else
        w.mTorque -= unit * (p / q);
    }
  }
}

void ProjectWheelJoints(PhysicsCar& car) {
  PhysicsChassis& ch = car.mChassis;
  const Mat4& cm = ch.mMatrix;
  const Vec4 x = cm.r[0], y = cm.r[1], z = cm.r[2];
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = car.mWheels[i];
    if (!w.mAttached) continue;
    float d = car.WheelPart(i).mDamage;
    // 1. Only the chassis-vertical coordinate stays free.
    Vec4 local = ToFramePoint(w.Position(), cm);
    local.x = car.mMountPoint[i].x;
    local.z = car.mMountPoint[i].z;
    Vec4 centre = TransformPoint(local, cm);
    w.mMatrix.r[3] = centre;
    // 2. The axle onto its ideal direction.
    Vec4 axle = i < 2 ? (-x * std::cos(car.mSteering) + z * std::sin(car.mSteering)) : -x;
    Vec4 z1 = Normalised(axle);
    Vec4 y1 = Normalised(Cross(z1, w.mMatrix.r[0]));
    Vec4 x1 = Normalised(Cross(y1, z1));
    if (LengthSq(y1) == 0.0f) {
      // The wheel's x row lies along the axle (a degenerate state): rebuild from the chassis up.
      y1 = Normalised(y - z1 * Dot(y, z1));
      x1 = Cross(y1, z1);
    }
    if (d < 0.5f) {
      w.mMatrix.r[0] = x1;
      w.mMatrix.r[1] = y1;
      w.mMatrix.r[2] = z1;
    } else if (Dot(w.mMatrix.r[2], z1) < 0.8f) {
      // A bent suspension lets the wheel wobble; beyond the cone it is turned back onto the axle.
      Vec4 c = Cross(w.mMatrix.r[2], z1);
      float s = Length(c);
      if (s > 0.0f) {
        Vec4 ax = c * (1.0f / s);
        float angle = std::asin(std::min(s, 1.0f));
        for (int r = 0; r < 3; ++r) w.mMatrix.r[r] = RotateAbout(w.mMatrix.r[r], ax, angle);
      }
    }
    w.UpdateWorldInertia();
    // 3. Angular velocity: the spin plus the chassis's turning across the axle.
    Vec4 wz = w.mMatrix.r[2];
    float spin = Dot(w.mAngularVelocity, wz);
    if (d < 0.5f)
      w.mAngularVelocity = wz * spin + (ch.mAngularVelocity - wz * Dot(ch.mAngularVelocity, wz));
    else
      w.mAngularVelocity = wz * spin + (w.mAngularVelocity - wz * spin) * 0.95f;
    // 4. Velocity: the chassis point across the suspension axis, the wheel's own along it.
    Vec4 p = ch.PointVelocity(centre);
    w.mVelocity = x * Dot(p, x) + z * Dot(p, z) + y * Dot(w.mVelocity, y);
    // 5. Travel limits.
    Vec4 mount = car.MountWorld(i);
    float u = Dot(centre - mount, y);
    float lo = car.Droop(i), hi = car.Bump(i);
    bool atLimit = false;
    if (u < lo) {
      w.mMatrix.r[3] = centre + y * (lo - u);
      atLimit = true;
    } else if (u > hi) {
      w.mMatrix.r[3] = centre + y * (hi - u);
      atLimit = true;
    }
    w.mMatrix.r[3].w = 1.0f;
    if (atLimit) {
      if (!car.mWheelLimitLatch[i] && car.mSuspensionDamage && (w.mSurface & 0xFF) != 0) {
        Vec4 n = w.mGroundNormal;
        Vec4 v = ch.PointVelocity(w.mGroundPoint);
        Vec4 force = n * (Dot(v, n) * ch.mMass);
        bool broke = ApplyImpact(car.WheelPart(i), ToFrame3(force, cm), ToFramePoint(w.mGroundPoint, cm));
        car.mDamageChanged = 1;
        if (broke) car.mPartEvent = 1;
      }
      car.mWheelLimitLatch[i] = 1;
    } else {
      car.mWheelLimitLatch[i] = 0;
    }
  }
}
