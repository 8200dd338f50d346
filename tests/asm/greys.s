; The greys $2D and $3D: the background of $2000 in colour $3D, sprite 0
; (lines 100-107, columns 0-7) in colour $2D; all pixels shown.

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
  lda #$3F
  sta PPUADDR
  lda #$05
  sta PPUADDR
  lda #$3D
  sta PPUDATA           ; group 1, colour 1
  lda #$3F
  sta PPUADDR
  lda #$11
  sta PPUADDR
  lda #$2D
  sta PPUDATA           ; sprite group 0, colour 1
  jsr scroll_home
  lda #$1E
  sta PPUMASK
idle:
  jmp idle

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
