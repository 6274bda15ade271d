import { useState } from "react";
import { ArrowLeft, ArrowRight } from "lucide-react";
import { primaryButton } from "../../components/ui";
import { EntryCard } from "../EntryBackdrop";
import { SLIDES, type Slide } from "./tourSlides";

// One slide: its picture, its title and what it shows.
function SlideBody({ slide, first }: { slide: Slide; first: boolean }) {
  const Icon = slide.icon;
  return (
    <>
      <div className="mb-6 flex flex-col items-center text-center">
        {first ? (
          <img src="/logo.svg" alt="" className="mb-5 h-24 w-24 drop-shadow-xl" draggable={false} />
        ) : (
          <div className="mb-5 flex h-16 w-16 items-center justify-center rounded-2xl bg-accent-light text-accent shadow-glow">
            <Icon size={32} />
          </div>
        )}
        <h1 className="text-3xl font-bold tracking-tight text-primary">{slide.title}</h1>
        <p className="mt-2 text-base text-secondary">{slide.description}</p>
      </div>
      {slide.features.length > 0 && (
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
          {slide.features.map(({ icon: FeatureIcon, title, text }) => (
            <div key={title} className="flex gap-3 rounded-xl border border-default bg-secondary p-4">
              <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-accent-light text-accent">
                <FeatureIcon size={18} />
              </div>
              <div>
                <h2 className="text-sm font-semibold text-primary">{title}</h2>
                <p className="mt-1 text-sm leading-relaxed text-secondary">{text}</p>
              </div>
            </div>
          ))}
        </div>
      )}
    </>
  );
}

// Back, a dot per slide, and Next (Get Started on the last).
function TourNav({ at, onGo, onComplete }: { at: number; onGo: (index: number) => void; onComplete: () => void }) {
  const last = at === SLIDES.length - 1;
  return (
    <div className="flex items-center justify-between border-t border-default px-8 py-4">
      <div className="w-24">
        {at > 0 && (
          <button
            type="button"
            onClick={() => onGo(at - 1)}
            className="flex items-center gap-1.5 text-sm font-medium text-secondary hover:text-primary"
          >
            <ArrowLeft size={16} /> Back
          </button>
        )}
      </div>
      <div className="flex items-center gap-2">
        {SLIDES.map((_, index) => (
          <button
            key={index}
            type="button"
            aria-label={`Go to slide ${index + 1}`}
            onClick={() => onGo(index)}
            className={`h-2 rounded-full transition-all ${index === at ? "w-6 bg-accent" : "w-2 bg-active hover:bg-hover"}`}
          />
        ))}
      </div>
      <div className="flex w-24 justify-end">
        <button type="button" onClick={() => (last ? onComplete() : onGo(at + 1))} className={`${primaryButton} py-2`}>
          {last ? "Get Started" : "Next"}
          {!last && <ArrowRight size={16} />}
        </button>
      </div>
    </div>
  );
}

export function WelcomeTour({ onComplete }: { onComplete: () => void }) {
  const [at, setAt] = useState(0);
  const last = at === SLIDES.length - 1;

  return (
    <EntryCard padded={false} className="flex max-w-[48rem] flex-col">
      <div className="flex items-center justify-between border-b border-default px-8 py-4">
        <span className="text-xs font-medium tracking-wide text-tertiary uppercase">
          Step {at + 1} of {SLIDES.length}
        </span>
        {!last && (
          <button type="button" onClick={onComplete} className="text-sm font-medium text-secondary hover:text-accent">
            Skip Intro
          </button>
        )}
      </div>
      <div key={at} className="animate-fade-in px-8 py-8">
        <SlideBody slide={SLIDES[at]} first={at === 0} />
      </div>
      <TourNav at={at} onGo={setAt} onComplete={onComplete} />
    </EntryCard>
  );
}
