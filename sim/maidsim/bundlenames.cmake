# Every bundle name a host may ask for by module type; each one is laid out
# as a bundle whose executable is the simulated module.
set(MAIDSIM_BUNDLE_NAMES
  "D1" "D2" "D40" "D50" "D70" "D80" "D100" "D200"
  "Type0001" "Type0002" "Type0003" "Type0004" "Type0005" "Type0006" "Type0007"
  "Type0008" "Type0009" "Type0010" "Type0011" "Type0012" "Type0013" "Type0014")
