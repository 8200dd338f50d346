; The demo's sound: three sound effects and a short tune that uses all five
; channels, the last one (DMC) playing a drum sample of ours.
;
; main.s calls sound_update once per frame. The tune is a table of rows, one
; row per eighth note, with a column for each channel, like a tracker.
; While a sound effect runs on a channel the tune leaves that channel alone.

.include "nes.inc"

.export sound_init, sound_update, toggle_tune
.export play_sfx_pulse, play_sfx_triangle, play_sfx_noise
.exportzp tune_on

FRAMES_PER_STEP = 8           ; tune speed: one row every 8 frames

; The first register of the pulse and noise channels: bit 5 holds the length
; counter, so a note goes on until we fade or stop it; bit 4 makes bits 0-3
; the volume itself (ORed in from pulse_volume/noise_volume) rather than the
; period of the console's decaying envelope. Bits 6-7 are a pulse's duty.
; The duty is the share of each wave cycle the pulse is high (or low: the two
; sound alike).
HOLD          = %00100000
CONSTANT      = %00010000
PULSE_EIGHTH  = %00000000 | HOLD | CONSTANT
PULSE_QUARTER = %01000000 | HOLD | CONSTANT
PULSE_HALF    = %10000000 | HOLD | CONSTANT

LENGTH_LONG  = %00001000      ; length-counter bits for the fourth register (held anyway)
TRIANGLE_ON  = %11111111      ; bit 7 holds the counters: the note sounds until switched off
TRIANGLE_OFF = %10000000

MELODY_VOLUME  = 12
HARMONY_VOLUME = 6
SFX_VOLUME     = 15

; Sound-effect lengths in frames. The pulse fades by 1 every other frame, the
; noise by 1 every frame, so these are the times to fade out from volume 15.
SFX_PULSE_FRAMES    = 30
SFX_TRIANGLE_FRAMES = 20
SFX_NOISE_FRAMES    = 15

.segment "ZEROPAGE"
tune_on:            .res 1    ; 1 while the tune plays
tune_pos:           .res 1    ; offset of the next row in the tune
tune_timer:         .res 1    ; frames until that row
sfx_pulse_timer:    .res 1    ; frames left of each sound effect
sfx_triangle_timer: .res 1
sfx_noise_timer:    .res 1
pulse_volume:       .res 2    ; pulse 1, pulse 2
pulse_duty:         .res 2
noise_volume:       .res 1
sound_frames:       .res 1    ; counts calls of sound_update

.segment "CODE"

; Channels on, all silent. Expects its zero-page variables cleared (reset does).
sound_init:
  lda #%00001111
  sta SND_CHN             ; pulses, triangle and noise on; the DMC starts per drum hit
  lda #%00001000
  sta SQ1_SWEEP           ; no sweep; with bit 3 set, low notes (long periods) are
  sta SQ2_SWEEP           ; not muted
  lda #TRIANGLE_OFF
  sta TRI_LINEAR
  lda #PULSE_HALF
  sta pulse_duty + 0
  jmp write_volumes

; Once per frame: the tune, the sound-effect timers and the fades.
sound_update:
  lda tune_on
  beq @effects
  dec tune_timer
  bne @effects
  lda #FRAMES_PER_STEP
  sta tune_timer
  jsr play_step

@effects:
  lda sfx_pulse_timer
  beq @noise_timer
  dec sfx_pulse_timer
@noise_timer:
  lda sfx_noise_timer
  beq @triangle_timer
  dec sfx_noise_timer
@triangle_timer:
  lda sfx_triangle_timer
  beq @fade
  dec sfx_triangle_timer
  bne @fade
  lda #TRIANGLE_OFF       ; the triangle has no volume: switch it off
  sta TRI_LINEAR

@fade:
  ; The pulses fade by 1 every other frame, the noise every frame.
  inc sound_frames
  lda sound_frames
  lsr a
  bcs @fade_noise
  ldx #1
@fade_pulse:
  lda pulse_volume, x
  beq @next_pulse
  dec pulse_volume, x
@next_pulse:
  dex
  bpl @fade_pulse
@fade_noise:
  lda noise_volume
  beq write_volumes
  dec noise_volume
  ; fall through

; Writes the current volumes into the channels.
write_volumes:
  lda pulse_volume + 0
  ora pulse_duty + 0
  sta SQ1_VOL
  lda pulse_volume + 1
  ora pulse_duty + 1
  sta SQ2_VOL
  lda noise_volume
  ora #HOLD | CONSTANT
  sta NOISE_VOL
  rts

; Start starts the tune from its first row, or stops it and silences everything.
toggle_tune:
  lda tune_on
  beq @start
  lda #0
  sta tune_on
  sta pulse_volume + 0
  sta pulse_volume + 1
  sta noise_volume
  sta sfx_pulse_timer
  sta sfx_triangle_timer
  sta sfx_noise_timer
  lda #TRIANGLE_OFF
  sta TRI_LINEAR
  lda #%00001111          ; DMC bit clear: stops the drum sample
  sta SND_CHN
  jmp write_volumes
@start:
  lda #1
  sta tune_on
  sta tune_timer          ; the first row plays on the next update
  lda #0
  sta tune_pos
  rts

; --- Sound effects (A, B, Select) --------------------------------------------

play_sfx_pulse:
  lda #SFX_PULSE_FRAMES
  sta sfx_pulse_timer
  lda #PULSE_EIGHTH
  sta pulse_duty + 1
  lda #A5
  ldx #1                  ; pulse 2
  ldy #SFX_VOLUME
  jmp pulse_note

play_sfx_triangle:
  lda #SFX_TRIANGLE_FRAMES
  sta sfx_triangle_timer
  lda #E4
  jmp triangle_note

play_sfx_noise:
  lda #SFX_NOISE_FRAMES
  sta sfx_noise_timer
  lda #3                  ; a low rumble
  sta NOISE_LO
  lda #LENGTH_LONG
  sta NOISE_HI
  lda #SFX_VOLUME
  sta noise_volume
  rts

; --- The tune ----------------------------------------------------------------

; Plays the row at tune_pos and moves on to the next. A 0 in a column lets
; that channel's note go on. The helpers change A, X and Y, so Y (the row)
; is loaded again after each call.
play_step:
  ldy tune_pos
  lda tune + COLUMN_MELODY, y
  beq @harmony
  ldx #0                  ; pulse 1
  ldy #MELODY_VOLUME
  jsr pulse_note

@harmony:
  ldy tune_pos
  lda tune + COLUMN_HARMONY, y
  beq @bass
  ldx sfx_pulse_timer     ; pulse 2 busy with a sound effect?
  bne @bass
  ldx #PULSE_QUARTER
  stx pulse_duty + 1
  ldx #1                  ; pulse 2
  ldy #HARMONY_VOLUME
  jsr pulse_note

@bass:
  ldy tune_pos
  lda tune + COLUMN_BASS, y
  beq @drums
  ldx sfx_triangle_timer
  bne @drums
  jsr triangle_note

@drums:
  ldy tune_pos
  lda tune + COLUMN_DRUMS, y
  beq @kick
  ldx sfx_noise_timer
  bne @kick
  tax
  lda drum_periods, x
  sta NOISE_LO
  lda #LENGTH_LONG
  sta NOISE_HI
  lda drum_volumes, x
  sta noise_volume

@kick:
  ldy tune_pos
  lda tune + COLUMN_KICK, y
  beq @advance
  jsr play_kick

@advance:
  lda tune_pos
  clc
  adc #ROW_SIZE
  cmp #tune_end - tune
  bcc @store
  lda #0                  ; back to the first row
@store:
  sta tune_pos
  rts

; Starts note A on pulse channel X (0 = pulse 1, 1 = pulse 2) at volume Y.
; OFF silences the channel instead.
pulse_note:
  cmp #OFF
  bne @play
  lda #0
  sta pulse_volume, x
  rts
@play:
  sty pulse_volume, x
  asl a
  tay                     ; Y = the note's entry in the period table
  txa
  asl a
  asl a
  tax                     ; X = 0 or 4: the channel's registers from $4000
  lda periods, y
  sta SQ1_LO, x
  lda periods + 1, y
  ora #LENGTH_LONG
  sta SQ1_HI, x
  rts

; Starts note A on the triangle (an octave below the pulses' pitch for the
; same note); OFF switches it off.
triangle_note:
  cmp #OFF
  beq @off
  asl a
  tax
  lda periods, x
  sta TRI_LO
  lda periods + 1, x
  ora #LENGTH_LONG
  sta TRI_HI
  lda #TRIANGLE_ON
  sta TRI_LINEAR
  rts
@off:
  lda #TRIANGLE_OFF
  sta TRI_LINEAR
  rts

; Plays the kick-drum sample on the DMC channel.
play_kick:
  lda #$0F                ; fastest rate, no loop
  sta DMC_FREQ
  lda #0                  ; start from level 0
  sta DMC_RAW
  lda #<((kick_sample - $C000) / 64)
  sta DMC_START
  lda #(kick_end - kick_sample - 1) / 16
  sta DMC_LEN
  lda #%00001111          ; stop a kick that may still play...
  sta SND_CHN
  lda #%00011111          ; ...and start this one
  sta SND_CHN
  rts

.segment "RODATA"

; note NAME, FREQUENCY: defines NAME as the next note number and stores the
; channel period for FREQUENCY (in hundredths of a hertz), rounded:
; period = CPU clock / (16 * frequency) - 1.
.macro note name, centihertz
  name = (* - periods) / 2
  .word (1789773 * 100 * 2 / (16 * centihertz) + 1) / 2 - 1
.endmacro

; Only the natural notes: the tune stays in A minor.
periods:
  .word 0                 ; note 0 means "no new note"
  note A2, 11000
  note B2, 12347
  note C3, 13081
  note D3, 14683
  note E3, 16481
  note F3, 17461
  note G3, 19600
  note A3, 22000
  note B3, 24694
  note C4, 26163          ; middle C
  note D4, 29366
  note E4, 32963
  note F4, 34923
  note G4, 39200
  note A4, 44000
  note B4, 49388
  note C5, 52325
  note D5, 58733
  note E5, 65926
  note F5, 69846
  note G5, 78399
  note A5, 88000
  note B5, 98777
  note C6, 104650

OFF   = $FF                   ; note code: silence the channel
__    = 0                     ; empty cell: the channel goes on as it is
HAT   = 1                     ; drum codes for the noise column
SNARE = 2
KICK  = 1                     ; the DMC column's sample

; Noise sound of each drum code: period index (bits 0-3) and start volume.
drum_periods: .byte 0, $01, $07
drum_volumes: .byte 0, 5, 12

COLUMN_MELODY  = 0
COLUMN_HARMONY = 1
COLUMN_BASS    = 2
COLUMN_DRUMS   = 3
COLUMN_KICK    = 4
ROW_SIZE       = 5

; Four bars, Am - F - C - G, eight rows each.
tune:
  ;      pulse 1  pulse 2  triangle noise  DMC
  .byte  E5,      C4,      A3,      __,    KICK    ; Am
  .byte  __,      __,      __,      HAT,   __
  .byte  A4,      __,      __,      SNARE, __
  .byte  __,      __,      __,      HAT,   __
  .byte  C5,      E4,      E3,      __,    KICK
  .byte  __,      __,      __,      HAT,   __
  .byte  E5,      __,      A3,      SNARE, __
  .byte  D5,      __,      __,      HAT,   __
  .byte  C5,      A3,      F3,      __,    KICK    ; F
  .byte  __,      __,      __,      HAT,   __
  .byte  A4,      __,      __,      SNARE, __
  .byte  __,      __,      __,      HAT,   __
  .byte  F4,      C4,      C4,      __,    KICK
  .byte  __,      __,      __,      HAT,   __
  .byte  A4,      __,      F3,      SNARE, __
  .byte  C5,      __,      __,      HAT,   __
  .byte  E5,      E4,      C4,      __,    KICK    ; C
  .byte  __,      __,      __,      HAT,   __
  .byte  G4,      __,      __,      SNARE, __
  .byte  __,      __,      __,      HAT,   __
  .byte  C5,      G4,      G3,      __,    KICK
  .byte  __,      __,      __,      HAT,   __
  .byte  E5,      __,      C4,      SNARE, __
  .byte  D5,      __,      __,      HAT,   __
  .byte  D5,      D4,      G3,      __,    KICK    ; G
  .byte  __,      __,      __,      HAT,   __
  .byte  B4,      __,      __,      SNARE, __
  .byte  __,      __,      __,      HAT,   __
  .byte  G4,      B3,      D4,      __,    KICK
  .byte  __,      __,      __,      HAT,   __
  .byte  B4,      __,      G3,      SNARE, __
  .byte  D5,      OFF,     __,      SNARE, __
tune_end:

.assert tune_end - tune < 256, error, "the tune must fit in 255 bytes"

; The kick drum for the DMC channel. The channel reads the sample one bit at
; a time, from bit 0 of each byte up to bit 7: a 1 raises the output level by
; one step, a 0 lowers it. Long runs of ones and zeros make a low thump; the
; shorter runs after them let it fade. Its length must be 16 * n + 1 bytes.
.segment "SAMPLES"
kick_sample:
  .byte $FF, $FF, $FF, $00, $00, $00    ; up 24 steps, down 24: the thump,
  .byte $FF, $FF, $FF, $00, $00, $00    ; three times
  .byte $FF, $FF, $FF, $00, $00, $00
  .byte $FF, $FF, $00, $00              ; up 16, down 16, twice
  .byte $FF, $FF, $00, $00
  .byte $FF, $00, $FF, $00              ; up 8, down 8, twice
  .byte $0F, $0F                        ; up 4, down 4, twice
  .byte $55                             ; up 1, down 1, ...: fades out
kick_end:

.assert (kick_end - kick_sample) .mod 16 = 1, error, "a DMC sample is 16 * n + 1 bytes long"
.assert (kick_sample .mod 64) = 0, lderror, "a DMC sample must start on a 64-byte boundary"
